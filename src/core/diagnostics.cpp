#include "core/diagnostics.h"

#include "core/text.h"

#include <algorithm>
#include <optional>

namespace tessaron {

namespace {

// Word characters for whole-word matching, as a regular expression's \w sees them: ASCII letters, digits
// and the underscore; beyond ASCII, every character except those of the usual punctuation, space and
// symbol blocks (Latin-1 signs, general punctuation, arrows and technical symbols, CJK and full-width
// punctuation, emoji). An ill-formed byte counts as a symbol.
bool isWordCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (c <= 0xBF)
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7)
        return false;
    const std::pair<char32_t, char32_t> nonWord[] = {
        {0x2000, 0x206F}, {0x2190, 0x2BFF},   {0x3000, 0x303F}, {0xFE30, 0xFE4F},
        {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20},   {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
        {0xFFF0, 0xFFFF}, {0x1F000, 0x1FAFF}, {0x1680, 0x1680}, {0x2E00, 0x2E7F},
    };
    return std::none_of(std::begin(nonWord), std::end(nonWord),
                        [c](const auto &range) { return c >= range.first && c <= range.second; });
}

// Where `word` ends in `text` when it stands at `i` in any letter case (compared character by character
// after case folding, so the two may differ in length), or nothing.
std::optional<std::size_t> matchIgnoringCase(std::string_view text, std::size_t i, std::string_view word) {
    std::size_t w = 0;
    while (w < word.size()) {
        if (i >= text.size())
            return std::nullopt;
        if (text::foldCase(text::codePointAt(text, i)) != text::foldCase(text::codePointAt(word, w)))
            return std::nullopt;
        i += text::characterLength(text, i);
        w += text::characterLength(word, w);
    }
    return i;
}

bool isWordBefore(std::string_view s, std::size_t end) {
    return end > 0 && isWordCharacter(text::codePointAt(s, text::previousCharacterStart(s, end)));
}

bool isWordAt(std::string_view s, std::size_t i) {
    return i < s.size() && isWordCharacter(text::codePointAt(s, i));
}

// Every whole-word occurrence of `word`, in any letter case, replaced by `replacement`. A boundary is
// where a word character meets a non-word character (or the end of the text), as \b in a regular
// expression: the value is matched literally, so no character of it has a special meaning.
std::string replaceWholeWord(std::string_view text, std::string_view word, std::string_view replacement) {
    const bool startsWord = isWordAt(word, 0);
    const bool endsWord = isWordBefore(word, word.size());
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::optional<std::size_t> end = matchIgnoringCase(text, i, word);
        if (end && isWordBefore(text, i) != startsWord && endsWord != isWordAt(text, *end)) {
            out += replacement;
            i = *end;
            continue;
        }
        const std::size_t n = text::characterLength(text, i);
        out.append(text, i, n);
        i += n;
    }
    return out;
}

// The host name up to its first dot, ignoring empty parts; the whole name when it has no non-empty part.
std::string_view shortHostName(std::string_view host) {
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        if (dot == std::string_view::npos)
            dot = host.size();
        if (dot > start)
            return host.substr(start, dot - start);
        start = dot + 1;
    }
    return host;
}

} // namespace

namespace Diagnostics {

std::string header(std::string_view appVersion, const SystemFacts &facts) {
    std::string out = "Tessaron app ";
    out += appVersion;
    out += "\nmacOS ";
    out += facts.osVersion;
    out += "\nLanguage ";
    out += facts.preferredLanguages.empty() ? std::string("?") : facts.preferredLanguages.front();
    out += "\n";
    return out;
}

std::string build(std::string_view doctorText, const std::optional<EngineReport> &report,
                  std::string_view appVersion, const SystemFacts &facts) {
    std::vector<std::string> fileNames;
    std::string steps;
    if (report) {
        for (const OpenFile &file : report->openFiles) {
            if (file.name)
                fileNames.push_back(*file.name);
        }
        for (std::size_t i = 0; i < report->steps.size(); ++i) {
            const EngineStep &step = report->steps[i];
            if (i > 0)
                steps += "\n";
            steps += "  " + step.id + ": ";
            steps += step.rawState.empty() ? std::string(step.state.rawValue()) : step.rawState;
        }
    }
    std::string text = header(appVersion, facts);
    text += doctorText;
    text += "\n\nSteps as the app read them:\n";
    text += steps;
    text += "\n";
    return redact(text, facts.home, facts.user, facts.host, fileNames);
}

std::string redact(std::string_view text, std::string_view home, std::string_view user, std::string_view host,
                   const std::vector<std::string> &fileNames) {
    std::string out = redactSecrets(text);
    if (!home.empty())
        out = text::replaceAll(out, home, "~");

    // Longest names first, so that a name that contains a shorter one is replaced whole. Length counts
    // code points.
    std::vector<std::string> names;
    for (const std::string &name : fileNames) {
        if (!name.empty())
            names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return text::codePointCount(a) > text::codePointCount(b);
    });
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string replacement = "\"file " + std::to_string(k + 1) + "\"";
        out = text::replaceAll(out, "\"" + names[k] + "\"", replacement);
        out = text::replaceAll(out, "\u201C" + names[k] + "\u201D", replacement);
    }

    const std::pair<std::string_view, std::string_view> words[] = {
        {host, "<host>"}, {shortHostName(host), "<host>"}, {user, "<user>"}};
    for (const auto &[word, replacement] : words) {
        if (text::codePointCount(word) > 2)
            out = replaceWholeWord(out, word, replacement);
    }
    return out;
}

} // namespace Diagnostics
} // namespace tessaron
