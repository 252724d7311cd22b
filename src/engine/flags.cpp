#include "engine/flags.h"

namespace tessaron::engine {

std::optional<std::set<std::string>> parseFlags(const std::string &command, const Arguments &args,
                                                const std::set<std::string> &known) {
    std::set<std::string> given;
    for (const std::string &arg : args) {
        if (!known.contains(arg)) {
            usageError(std::string(arg.starts_with("-") ? "unknown flag " : "unexpected argument ") + arg +
                       " for " + command + " (see tessaron --help)");
            return std::nullopt;
        }
        if (!given.insert(arg).second) {
            usageError(arg + " given twice");
            return std::nullopt;
        }
    }
    return given;
}

} // namespace tessaron::engine
