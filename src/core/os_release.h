#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaron::OsRelease {

// The value of KEY in os-release text (KEY=value lines; value optionally in single or double quotes,
// with backslash escapes inside double quotes). Comments and malformed lines are skipped.
std::optional<std::string> field(std::string_view osReleaseText, std::string_view key);

// The leading decimal number of a text such as "12", "22.04" or "39 (Workstation)"; none without one.
std::optional<int> leadingNumber(std::string_view text);

// The operating system's major version: VERSION_ID's leading number, else the kernel release's
// leading number (e.g. 6 for "6.1.0-18-amd64"), else 0.
int osMajor(std::string_view osReleaseText, std::string_view kernelRelease);

// The human-readable version text: PRETTY_NAME when present and not empty, else `unameText`.
std::string versionText(std::string_view osReleaseText, std::string_view unameText);

} // namespace tessaron::OsRelease
