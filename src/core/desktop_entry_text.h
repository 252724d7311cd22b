#pragma once

// The text of a desktop entry (the freedesktop.org Desktop Entry format): the parts the app and the engine
// need to find and start a program, read by both the same way. Reading the file and checking TryExec stay
// with the callers.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::DesktopEntryText {

// The keys of the [Desktop Entry] group with their values trimmed, not unescaped. The first occurrence
// of a key counts; localised variants (Name[de]=…) are keys of their own.
std::map<std::string, std::string, std::less<>> mainGroup(std::string_view text);

// The general string escapes of the format (\s, \n, \t, \r, \\); others are left for the Exec rules.
std::string unescape(std::string_view value);

// Exec's words: quoting and escapes undone, field codes dropped, "%%" kept as "%".
std::vector<std::string> splitExec(std::string_view exec);

// The command's program, with "env NAME=value …" in front of it skipped; empty when there is none.
std::string program(const std::vector<std::string> &command);

// Where the entry `id` may lie below an "applications" folder, in lookup order: "id", then for
// "vendor-name.desktop" also "vendor/name.desktop" (each dash in turn). Nothing for an id that is empty,
// holds a slash or starts with a dot.
std::vector<std::string> relativePaths(std::string_view id);

} // namespace tessaron::DesktopEntryText
