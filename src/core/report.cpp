#include "core/report.h"

#include "core/l10n.h"
#include "core/report_reader.h"
#include "core/text.h"

#include <initializer_list>
#include <utility>

namespace tessaron {

using nlohmann::json;

namespace {

// ---- Reading the JSON document ------------------------------------------------------------------

// Forwards every event to nlohmann's tree builder and stops the parse once the nesting gets too deep.
// The parser itself is iterative, so the depth check is the only guard needed against hostile nesting.
class BoundedDomBuilder {
  public:
    explicit BoundedDomBuilder(json &root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t &s) { return dom_.number_float(v, s); }
    bool string(json::string_t &v) { return dom_.string(v); }
    bool binary(json::binary_t &v) { return dom_.binary(v); }
    bool key(json::string_t &v) { return dom_.key(v); }

    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool end_object() { return leave() && dom_.end_object(); }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() { return leave() && dom_.end_array(); }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &ex) {
        return dom_.parse_error(position, token, ex);
    }

  private:
    bool enter() { return ++depth_ <= maxReportDepth; }
    bool leave() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
};

// A strict parse of the whole range: standard JSON, no comments, nothing after the document, an object
// or an array at the top. Numbers beyond the range of a double (1e400) make the document unreadable,
// as nlohmann rejects them.
std::optional<json> parseDocument(const char *first, const char *last) {
    try {
        json root;
        BoundedDomBuilder builder(root);
        if (!json::sax_parse(first, last, &builder, json::input_format_t::json, true, false))
            return std::nullopt;
        if (!root.is_object() && !root.is_array())
            return std::nullopt;
        return root;
    } catch (...) {
        // Only an allocation failure can get here; it counts as unreadable output like any other.
        return std::nullopt;
    }
}

// The document runs from the first "{" or "[" to the last "}" or "]". The scans work on bytes: in UTF-8
// no byte of a multi-byte character is a bracket, so this finds the same positions as a scan over code
// points (a combining mark right after a bracket does not hide it).
//
// One parse of that range is enough. When the whole output is a document, the range is that document
// with only white space around it, so parsing the range gives the same value. When it is not, the range
// is what the second attempt would parse, provided the output is valid UTF-8: the text outside the
// range is checked here, and the parse itself rejects invalid UTF-8 inside it.
std::optional<std::string_view> documentRange(std::string_view data) {
    const std::size_t first = data.find_first_of("{[");
    const std::size_t last = data.find_last_of("}]");
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last)
        return std::nullopt;
    if (!text::validUtf8(data.substr(0, first)) || !text::validUtf8(data.substr(last + 1)))
        return std::nullopt;
    return data.substr(first, last + 1 - first);
}

// ---- State words --------------------------------------------------------------------------------

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
        if (w == word)
            return true;
    }
    return false;
}

StepState fromLowered(std::string_view word) {
    if (isOneOf(word, {"ok", "done", "pass", "passed", "ready", "success", "good", "installed", "connected"}))
        return StepState::ok;
    if (isOneOf(word, {"fail", "failed", "error", "broken", "blocked"}))
        return StepState::fail;
    if (isOneOf(word, {"skip", "skipped", "none", "n/a", "absent", "notfound", "not-found"}))
        return StepState::skip;
    if (isOneOf(word, {"warn", "warning"}))
        return StepState::warn;
    return StepState::todo;
}

} // namespace

// ---- StepState ----------------------------------------------------------------------------------

std::optional<StepState> StepState::fromRaw(std::string_view raw) {
    for (Value v : {ok, todo, fail, skip, warn}) {
        if (StepState(v).rawValue() == raw)
            return StepState(v);
    }
    return std::nullopt;
}

// Lower-casing is ASCII only, so it does not depend on the locale. The words of the lists are ASCII; the
// one non-ASCII letter whose lower case is ASCII (the Kelvin sign) is not mapped.
StepState StepState::lenient(const std::optional<std::string> &raw) {
    if (!raw)
        return todo;
    return fromLowered(text::asciiLower(*raw));
}

std::string_view StepState::rawValue() const {
    switch (value_) {
    case ok:
        return "ok";
    case todo:
        return "todo";
    case fail:
        return "fail";
    case skip:
        return "skip";
    case warn:
        return "warn";
    }
    return "todo";
}

// ---- EngineReport -------------------------------------------------------------------------------

std::optional<EngineStep> EngineReport::step(std::string_view id) const {
    for (const EngineStep &s : steps) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

std::vector<EngineStep> EngineReport::stepsWithPrefix(std::string_view prefix) const {
    std::vector<EngineStep> out;
    for (const EngineStep &s : steps) {
        if (std::string_view(s.id).starts_with(prefix))
            out.push_back(s);
    }
    return out;
}

// ---- ReportParser -------------------------------------------------------------------------------

namespace ReportParser {

std::optional<json> extractJSON(std::string_view data) {
    const auto range = documentRange(data);
    if (!range)
        return std::nullopt;
    return parseDocument(range->data(), range->data() + range->size());
}

// The same range, read straight into the records: no document tree is built.
std::optional<EngineReport> parse(std::string_view data) {
    const auto range = documentRange(data);
    if (!range)
        return std::nullopt;
    return readReport(range->data(), range->data() + range->size());
}

} // namespace ReportParser

// ---- PlainEnglish -------------------------------------------------------------------------------

namespace PlainEnglish {

std::optional<std::string> safe(const std::optional<std::string> &text) {
    if (L10n::lang() == Lang::zh || !text)
        return std::nullopt;
    const std::string_view trimmed = text::trimWhitespace(*text);
    if (trimmed.empty())
        return std::nullopt;
    // Lower-casing is ASCII only: no other letter lower-cases to a letter of "tessaron" or of the list.
    const std::string remaining = text::removeAll(text::asciiLower(trimmed), "tessaron");
    for (std::string_view word : banned) {
        if (remaining.find(word) != std::string::npos)
            return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace PlainEnglish
} // namespace tessaron
