#include "app/command_line.h"

#include "version.h"
#include <algorithm>
#include <array>
#include <string_view>

namespace tessaron::CommandLine {

namespace {

// The options QGuiApplication and QApplication take from the command line, and whether each takes a
// value. A session manager restarts the app with "-session <id>", so these must not be refused.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr std::array<QtOption, 19> qtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"sync", false},
    {"nograb", false},
}};

// The Qt option `arg` names ("-style", "--style", "-style=fusion"), or none.
const QtOption *qtOption(std::string_view arg) {
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const bool inlineValue = arg.find('=') != std::string_view::npos;
    arg = arg.substr(0, arg.find('='));
    auto it =
        std::find_if(qtOptions.begin(), qtOptions.end(), [&](const QtOption &o) { return o.name == arg; });
    if (it == qtOptions.end() || (inlineValue && !it->takesValue))
        return nullptr;
    return &*it;
}

} // namespace

Options parse(const std::vector<std::string> &arguments) {
    Options out;
    auto fail = [&out](std::string message) {
        out.action = Action::usageError;
        out.error = "tessaron: " + std::move(message) + " (see tessaron --help)";
        return out;
    };
    auto choose = [&out](Action action) {
        // The first of --help, --version and --debug-info wins.
        if (out.action == Action::run)
            out.action = action;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        if (arg == "--help" || arg == "-h")
            choose(Action::help);
        else if (arg == "--version")
            choose(Action::version);
        else if (arg == "--debug-info")
            choose(Action::debugInfo);
        else if (arg == "--verbose")
            out.verbose = true;
        else if (arg.size() > 1 && arg[0] == '-') {
            const QtOption *qt = qtOption(arg);
            if (!qt)
                return fail("unknown flag " + arg);
            if (qt->takesValue && arg.find('=') == std::string::npos) {
                if (++i == arguments.size())
                    return fail("missing value after " + arg);
            }
        } else
            return fail("unexpected argument " + arg);
    }
    return out;
}

std::string helpText() {
    return R"(Usage: tessaron [flags]

Tessaron lets AI coding agents (Claude Code, Codex) read and edit Figma files. Without flags it starts
the tray application (or brings the running one to the front).

Flags:
  --help        this text
  --version     the application's version
  --debug-info  what a bug report needs: versions, the engine found, settings read from the
                environment, the desktop services found, the socket path (starts no window)
  --verbose     log every service's work to standard error (QT_LOGGING_RULES works too, e.g.
                QT_LOGGING_RULES='tessaron.socket.debug=true')

Qt's own options (-platform, -style, …) are accepted as well.
)";
}

std::string versionText() {
    return std::string("tessaron ") + TESSARON_VERSION + "\n";
}

} // namespace tessaron::CommandLine
