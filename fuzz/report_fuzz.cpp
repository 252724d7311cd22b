// Feeds arbitrary bytes to the report parser and to what is built from its result. Any crash, sanitizer
// report or exception is a finding.

#include "core/diagnostics.h"
#include "core/report.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tessaron;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const auto report = ReportParser::parse(bytes);
    const auto document = ReportParser::extractJSON(bytes);
    // Both find the same document: a report exactly when an object or array was found.
    if (report.has_value() != document.has_value())
        __builtin_trap();

    if (report) {
        for (const EngineStep &step : report->steps) {
            (void)StepState::fromRaw(step.rawState);
            (void)PlainEnglish::safe(step.message);
            (void)report->step(step.id);
        }
        (void)report->stepsWithPrefix("agent-");
    }
    // The raw bytes as doctor text and as a redaction target: the text helpers must cope with any bytes.
    const SystemFacts facts{"/home/ann", "ann", "anns-box.lan", "Debian", {"en"}};
    (void)Diagnostics::build(bytes.substr(0, 4096), report, "0.1.0", facts);
    return 0;
}
