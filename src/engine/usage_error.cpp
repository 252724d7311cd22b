#include <cstdio>

#include "engine/commands.h"

namespace tessaron::engine {

int usageError(const std::string &message) {
    std::fprintf(stderr, "tessaron: %s\n", message.c_str());
    return 2;
}

} // namespace tessaron::engine
