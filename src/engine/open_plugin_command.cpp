#include <cstdio>

#include "engine/app_request.h"
#include "engine/commands.h"
#include "engine/flags.h"

namespace tessaron::engine {

// Asks the running app to open the plugin in Figma; prints its reply line. Exit 0 when the reply says
// ok, 1 when it does not (or none came), 2 when no app listens.
int openPluginCommand(const Arguments &args) {
    if (!parseFlags("open-plugin", args, {}))
        return 2;
    const AppReply reply = askApp("open-plugin");
    if (!reply.reached) {
        std::fputs("tessaron: the Tessaron app is not running\n", stderr);
        return 2;
    }
    std::printf("%s\n", reply.line.c_str());
    std::fflush(stdout);
    return reply.ok ? 0 : 1;
}

} // namespace tessaron::engine
