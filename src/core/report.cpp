#include "core/report.h"

#include "core/l10n.h"
#include "core/text.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace tessaron {

using nlohmann::json;

namespace {

// ---- Reading the JSON document ------------------------------------------------------------------

// Documents nested deeper than this are treated as unreadable. A report is four levels deep; the bound
// keeps recursive operations on the tree (copy, comparison, dump) far from the stack limit whatever the
// engine prints.
constexpr std::size_t maxDepth = 256;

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
    bool enter() { return ++depth_ <= maxDepth; }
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

// ---- Reading values leniently -------------------------------------------------------------------

// The value of the first key of `keys` present in `object` (whatever its type), or null.
json *firstPresent(json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (auto it = object.find(key); it != object.end())
            return &*it;
    }
    return nullptr;
}

std::string *asString(json *value) {
    return value ? value->get_ptr<std::string *>() : nullptr;
}

// Integers are numbers with an exact integral value in the signed 64-bit range: 2, 2.0 and 2e0 are 2;
// 1.5, 2^63 and `true` are not integers.
std::optional<std::int64_t> asInteger(const json *value) {
    if (!value)
        return std::nullopt;
    // The unsigned test comes first: nlohmann also hands out the signed view of an unsigned number.
    if (const auto *u = value->get_ptr<const json::number_unsigned_t *>()) {
        if (*u > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(*u);
    }
    if (const auto *i = value->get_ptr<const json::number_integer_t *>())
        return *i;
    if (const auto *d = value->get_ptr<const json::number_float_t *>()) {
        constexpr double limit = 9223372036854775808.0; // 2^63, exactly representable
        if (std::trunc(*d) != *d || *d < -limit || *d >= limit)
            return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

// Booleans are JSON true and false only; 0 and 1 are numbers, not flags.
std::optional<bool> asBool(const json *value) {
    if (const auto *b = value ? value->get_ptr<const json::boolean_t *>() : nullptr)
        return *b;
    return std::nullopt;
}

// ---- The records --------------------------------------------------------------------------------
// The document is owned by the parse, so strings are moved out of it rather than copied. Every value is
// read at most once (the key lists of the fields do not overlap).

std::optional<std::string> readFix(json &element) {
    auto it = element.find("fix");
    if (it == element.end())
        return std::nullopt;
    if (std::string *text = it->get_ptr<std::string *>())
        return text->empty() ? std::nullopt : std::optional<std::string>(std::move(*text));
    if (it->is_object()) {
        if (std::string *text = asString(firstPresent(*it, {"label", "message", "command"})))
            return std::move(*text);
    }
    return std::nullopt;
}

std::optional<EngineStep> readStep(json &element) {
    if (!element.is_object())
        return std::nullopt;
    std::string *id = asString(firstPresent(element, {"id", "step", "name"}));
    if (!id)
        return std::nullopt;
    EngineStep step;
    step.id = std::move(*id);
    std::string *word = asString(firstPresent(element, {"state", "status", "result"}));
    if (word) {
        step.rawState = text::asciiLower(*word);
        step.state = StepState::lenient(step.rawState);
    }
    if (std::string *message = asString(firstPresent(element, {"message", "detail", "title"})))
        step.message = std::move(*message);
    step.fix = readFix(element);
    return step;
}

std::optional<OpenFile> readOpenFile(json &element) {
    if (!element.is_object())
        return std::nullopt;
    OpenFile file;
    if (auto it = element.find("fileName"); it != element.end()) {
        if (std::string *name = it->get_ptr<std::string *>(); name && !name->empty())
            file.name = std::move(*name);
    }
    auto member = [&](const char *key) -> const json * {
        auto it = element.find(key);
        return it == element.end() ? nullptr : &*it;
    };
    file.aiSessions = asInteger(member("aiSessions")).value_or(0);
    file.outdated = asBool(member("outdated")).value_or(false);
    file.completedCalls = asInteger(member("completedCalls"));
    return file;
}

void readSteps(json &list, std::vector<EngineStep> &out) {
    out.reserve(list.size());
    for (json &element : list) {
        if (auto step = readStep(element))
            out.push_back(std::move(*step));
    }
}

void readLoaded(json &object, const char *key, const char *mapKey, std::map<std::string, std::int64_t> &out) {
    auto agent = object.find(key);
    if (agent == object.end() || !agent->is_object())
        return;
    auto loaded = agent->find("loaded");
    if (loaded == agent->end())
        return;
    if (auto count = asInteger(&*loaded))
        out.emplace(mapKey, *count);
}

EngineReport readObject(json &object) {
    EngineReport report;
    if (auto it = object.find("steps"); it != object.end() && it->is_array())
        readSteps(*it, report.steps);
    else if (auto checks = object.find("checks"); checks != object.end() && checks->is_array())
        readSteps(*checks, report.steps);

    if (std::string *file = asString(firstPresent(object, {"currentFile", "file", "figmaFile", "fileName"}));
        file && !file->empty())
        report.currentFile = std::move(*file);

    report.figmaRunning = asBool(firstPresent(object, {"figmaRunning", "figma_running"}));

    if (auto it = object.find("openFiles"); it != object.end() && it->is_array()) {
        report.openFiles.reserve(it->size());
        for (json &element : *it) {
            if (auto file = readOpenFile(element))
                report.openFiles.push_back(std::move(*file));
        }
    }

    readLoaded(object, "claude", "agent-claude", report.loaded);
    readLoaded(object, "codex", "agent-codex", report.loaded);
    return report;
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

// The document runs from the first "{" or "[" to the last "}" or "]". The scans work on bytes: in UTF-8
// no byte of a multi-byte character is a bracket, so this finds the same positions as a scan over code
// points (a combining mark right after a bracket does not hide it).
//
// One parse of that range is enough. When the whole output is a document, the range is that document
// with only white space around it, so parsing the range gives the same value. When it is not, the range
// is what the second attempt would parse, provided the output is valid UTF-8: the text outside the
// range is checked here, and the parse itself rejects invalid UTF-8 inside it.
std::optional<json> extractJSON(std::string_view data) {
    const std::size_t first = data.find_first_of("{[");
    const std::size_t last = data.find_last_of("}]");
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last)
        return std::nullopt;
    if (!text::validUtf8(data.substr(0, first)) || !text::validUtf8(data.substr(last + 1)))
        return std::nullopt;
    return parseDocument(data.data() + first, data.data() + last + 1);
}

std::optional<EngineReport> parse(std::string_view data) {
    std::optional<json> document = extractJSON(data);
    if (!document)
        return std::nullopt;
    try {
        if (document->is_array()) {
            EngineReport report;
            readSteps(*document, report.steps);
            return report;
        }
        return readObject(*document);
    } catch (...) {
        // Reading a parsed tree cannot fail except by running out of memory.
        return std::nullopt;
    }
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
