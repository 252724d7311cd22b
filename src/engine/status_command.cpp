#include <cstdio>

#include "engine/commands.h"
#include "engine/flags.h"
#include "engine/status_report.h"

namespace tessaron::engine {

int statusCommand(const Arguments &args) {
    const auto flags = parseFlags("status", args, {"--json"});
    if (!flags)
        return 2;
    const EngineReport report = statusReport();
    const std::string out = flags->contains("--json") ? reportJson(report) : reportText(report);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace tessaron::engine
