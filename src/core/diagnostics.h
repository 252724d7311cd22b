#pragma once

#include "core/report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron {

// The facts about this computer that the diagnostics text mentions or hides. Read by the services layer
// and passed in, so the text functions stay pure.
struct SystemFacts {
    std::string home;                            // the user's home folder, e.g. /home/ann
    std::string user;                            // the login name
    std::string host;                            // the host name, possibly fully qualified
    std::string osVersion;                       // the system's human-readable version text
    std::vector<std::string> preferredLanguages; // most preferred first, e.g. zh_CN.UTF-8

    bool operator==(const SystemFacts &) const = default;
};

// The text copied for a support request (English only: it is read by people helping the user).
namespace Diagnostics {

// The header, the engine's own diagnosis, the steps as the app read them; personal details redacted.
std::string build(std::string_view doctorText, const std::optional<EngineReport> &report,
                  std::string_view appVersion, const SystemFacts &facts);

// Three lines, each ending with a line break: the app version, the system version, the first language.
std::string header(std::string_view appVersion, const SystemFacts &facts);

// The text with secrets (see redactSecrets), the home folder, the quoted names of open files, the host name
// and the user name replaced. Host and user names match whole words in any letter case, beyond ASCII too.
std::string redact(std::string_view text, std::string_view home, std::string_view user, std::string_view host,
                   const std::vector<std::string> &fileNames);

// Access tokens (Figma's, bearer and authorisation headers), API keys of the usual forms, settings named
// as secrets, passwords in addresses and the install token (64 hexadecimal digits after "token"), each
// replaced by "<redacted>" after what names its kind.
std::string redactSecrets(std::string_view text);

} // namespace Diagnostics
} // namespace tessaron
