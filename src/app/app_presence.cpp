#include "app/app_presence.h"

namespace tessaron::AppPresence {

Policy policy(bool setupWindowOpen) {
    return setupWindowOpen ? Policy::regular : Policy::accessory;
}

} // namespace tessaron::AppPresence
