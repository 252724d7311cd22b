#include "core/agent_kind.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tessaron::AgentPaths {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

constexpr std::array<std::string_view, 3> claudeFolders{"claude", ".claude", "claude-code"};
constexpr std::array<std::string_view, 3> codexFolders{"codex", ".codex", "codex-cli"};

bool anyOf(const std::vector<std::string> &folders, const std::array<std::string_view, 3> &names) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string &folder) {
        return std::find(names.begin(), names.end(), folder) != names.end();
    });
}

} // namespace

std::string_view rawValue(Kind kind) {
    return kind == Kind::claude ? "claude" : "codex";
}

std::optional<Kind> kindFromRaw(std::string_view raw) {
    if (raw == "claude")
        return Kind::claude;
    if (raw == "codex")
        return Kind::codex;
    return std::nullopt;
}

std::optional<Kind> kind(const std::filesystem::path &location) {
    if (auto byName = kindFromRaw(lower(location.filename().string())))
        return byName;

    std::vector<std::string> folders;
    for (const auto &part : location.parent_path().relative_path())
        folders.push_back(lower(part.string()));

    const bool claude = anyOf(folders, claudeFolders);
    const bool codex = anyOf(folders, codexFolders);
    if (claude == codex)
        return std::nullopt;
    return claude ? Kind::claude : Kind::codex;
}

} // namespace tessaron::AgentPaths
