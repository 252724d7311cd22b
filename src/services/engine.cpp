#include "services/engine.h"

namespace tessaron {

QCoro::Task<std::string> Engine::diagnostics() {
    co_return std::string{};
}

} // namespace tessaron
