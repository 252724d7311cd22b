#include "engine/commands.h"

namespace tessaron::engine {

// Placeholder until the command lands.
int mcpCommand(const Arguments &) {
    return usageError("this command is not available in this build");
}

} // namespace tessaron::engine
