#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaron::AgentPaths {

// The agent a hand-picked program belongs to; the raw values are the member names of agent-paths.json.
enum class Kind { claude, codex };

std::string_view rawValue(Kind kind);
// Exactly "claude" or "codex"; anything else gives nothing.
std::optional<Kind> kindFromRaw(std::string_view raw);

// Recognises an agent program from the text of its path alone (never looks at the file system): the
// file name decides first ("claude" / "codex", any case), else whole folder names on the way to it
// ("claude", ".claude", "claude-code" / "codex", ".codex", "codex-cli", any case) when exactly one
// agent matches.
std::optional<Kind> kind(const std::filesystem::path &location);

} // namespace tessaron::AgentPaths
