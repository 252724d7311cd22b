// Feeds arbitrary bytes to the report parser and to what is built from its result. Any crash, sanitizer
// report or exception is a finding.

#include "core/diagnostics.h"
#include "core/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tessaron;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const auto report = ReportParser::parse(bytes);
    const auto document = ReportParser::extractJSON(bytes);
    // The report's own JSON reader and nlohmann's parser accept exactly the same texts: a report exactly
    // when an object or array was found.
    if (report.has_value() != document.has_value())
        __builtin_trap();
    // And decode strings alike.
    if (report && document->is_object()) {
        const auto it = document->find("currentFile");
        if (it != document->end() && it->is_string() && !it->get_ref<const std::string &>().empty() &&
            report->currentFile != it->get<std::string>())
            __builtin_trap();
    }

    if (report) {
        for (const EngineStep &step : report->steps) {
            (void)StepState::fromRaw(step.rawState);
            (void)PlainEnglish::safe(step.message);
            (void)report->step(step.id);
        }
        (void)report->stepsWithPrefix("agent-");
    }
    // The raw bytes as doctor text, and its first two lines as host and user name: the redaction must cope
    // with any bytes on both sides.
    const std::size_t firstBreak = std::min(bytes.find('\n'), bytes.size());
    const std::string_view host = bytes.substr(0, std::min<std::size_t>(firstBreak, 64));
    const std::string_view rest = bytes.substr(std::min(firstBreak + 1, bytes.size()));
    const std::string_view user = rest.substr(0, std::min<std::size_t>(rest.find('\n'), 64));
    const SystemFacts facts{"/home/ann", std::string(user), std::string(host), "Debian", {"en"}};
    (void)Diagnostics::build(bytes.substr(0, 4096), report, "0.1.0", facts);
    return 0;
}
