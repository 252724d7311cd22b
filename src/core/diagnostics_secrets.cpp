// Secrets that tools print into their diagnoses: access tokens, authorisation headers, API keys,
// passwords in addresses and the plugin's install token.
#include "core/diagnostics.h"

#include <regex>

namespace tessaron::Diagnostics {

namespace {

struct SecretRule {
    std::regex pattern;
    // The replacement in std::regex_replace's format: $1 keeps what names the kind of secret.
    const char *replacement;
};

const std::vector<SecretRule> &secretRules() {
    using std::regex;
    constexpr auto flags = regex::ECMAScript | regex::optimize;
    constexpr auto anyCase = flags | regex::icase;
    static const std::vector<SecretRule> rules = {
        // Authorization headers and bearer tokens, whatever the scheme's letter case.
        {regex(R"((\bauthorization\s*[:=]\s*["']?)[^\r\n"']+)", anyCase), "$1<redacted>"},
        {regex(R"((\bbearer\s+)[A-Za-z0-9._~+/=-]{8,})", anyCase), "$1<redacted>"},
        // Figma personal access and OAuth tokens.
        {regex(R"(\b(fig[a-z]_)[A-Za-z0-9_-]{8,})", flags), "$1<redacted>"},
        // API keys of the usual providers' forms.
        {regex(R"(\b(sk-)[A-Za-z0-9_-]{16,})", flags), "$1<redacted>"},
        {regex(R"(\b(gh[pousr]_|github_pat_)[A-Za-z0-9_]{16,})", flags), "$1<redacted>"},
        {regex(R"(\b(xox[abprs]-)[A-Za-z0-9-]{8,})", flags), "$1<redacted>"},
        {regex(R"(\b(AKIA)[0-9A-Z]{16}\b)", flags), "$1<redacted>"},
        {regex(R"(\b(AIza)[0-9A-Za-z_-]{30,})", flags), "$1<redacted>"},
        // Environment-style settings whose name says they hold a secret: OPENAI_API_KEY=…, GH_TOKEN: …
        {regex(R"(\b([A-Z0-9_]*(?:API_?KEY|TOKEN|SECRET|PASSWORD|PASSWD)\s*[:=]\s*["']?)[^\s"',;]+)", flags),
         "$1<redacted>"},
        {regex(R"(\b((?:password|passwd|secret|api[_-]?key)["']?\s*[:=]\s*["']?)[^\s"',;]+)", anyCase),
         "$1<redacted>"},
        // Passwords in addresses: scheme://user:password@host.
        {regex(R"(\b([a-z][a-z0-9+.-]*://[^\s/:@]*:)[^\s/@]+@)", anyCase), "$1<redacted>@"},
    };
    return rules;
}

// The install token: 64 hexadecimal digits after the word "token" on the same line (the token file holds
// the current and the previous one).
const std::regex &hexToken() {
    static const std::regex pattern(R"(\b[0-9a-fA-F]{64}\b)", std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

std::string redactInstallTokens(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        std::string lower = line;
        for (char &c : lower)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (const std::size_t word = lower.find("token"); word != std::string::npos)
            line = line.substr(0, word) + std::regex_replace(line.substr(word), hexToken(), "<redacted>");
        out += line;
        start = end;
    }
    return out;
}

} // namespace

std::string redactSecrets(std::string_view text) {
    std::string out(text);
    for (const SecretRule &rule : secretRules())
        out = std::regex_replace(out, rule.pattern, rule.replacement);
    return redactInstallTokens(out);
}

} // namespace tessaron::Diagnostics
