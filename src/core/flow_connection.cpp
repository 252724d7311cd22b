#include "core/flow_connection.h"

#include <algorithm>

#include "core/flow_stage.h"
#include "core/l10n.h"

namespace tessaron {

std::optional<ConnKind> ConnKind::fromRaw(std::string_view raw) {
    for (ConnKind kind : all) {
        if (kind.rawValue() == raw)
            return kind;
    }
    return std::nullopt;
}

std::string_view ConnKind::rawValue() const {
    switch (value_) {
    case config:
        return "config";
    case loaded:
        return "loaded";
    case pluginOnline:
        return "pluginOnline";
    case firstCall:
        return "firstCall";
    }
    return "config";
}

std::string_view caseName(ConnTick tick) {
    switch (tick) {
    case ConnTick::good:
        return "good";
    case ConnTick::needsFix:
        return "needsFix";
    case ConnTick::waiting:
        return "waiting";
    case ConnTick::unknown:
        return "unknown";
    }
    return "unknown";
}

namespace Flow {

namespace {

ConnState configState(const std::vector<EngineStep> &configured) {
    ConnState state{
        ConnKind::config, ConnTick::good, L10n::t("Setting in your AI app", "AI 应用中的设置"), {}};
    if (configured.empty()) {
        state.tick = ConnTick::needsFix;
        state.detail =
            L10n::t("Not set up in Claude Code or Codex yet", "还没有在 Claude Code 或 Codex 中设置");
        return state;
    }
    const std::string names = L10n::and_(displayNames(configured));
    state.detail = L10n::t(names + " set up", "已为 " + names + " 设置");
    return state;
}

ConnState loadedState(const EngineReport &report, const std::vector<EngineStep> &configured) {
    ConnState state{
        ConnKind::loaded, ConnTick::good, L10n::t("Loaded by your AI app", "AI 应用加载情况"), {}};
    if (configured.empty()) {
        state.tick = ConnTick::waiting;
        state.detail = L10n::t("Waiting for the step above", "等待上一步");
        return state;
    }
    std::vector<std::string> loadedNames, notLoadedNames;
    bool anyCount = false;
    for (const auto &agent : configured) {
        const auto count = report.loaded.find(agent.id);
        if (count == report.loaded.end())
            continue;
        anyCount = true;
        if (auto name = agentDisplayName(agent.id))
            (count->second > 0 ? loadedNames : notLoadedNames).push_back(std::move(*name));
    }
    if (!anyCount) {
        const std::string names = L10n::or_(displayNames(configured));
        state.tick = ConnTick::unknown;
        state.detail = L10n::t("If " + names + " was open during setup, restart it once.",
                               "如果设置时 " + names + " 已经打开，请重启一次。");
        return state;
    }
    if (loadedNames.empty()) {
        // Every known count is 0. When other agents have no count at all, the agents known not to have
        // loaded Tessaron are still the ones to act on.
        const std::string names = L10n::and_(notLoadedNames);
        state.tick = ConnTick::needsFix;
        state.detail =
            L10n::t("Open or restart " + names + " (quit it and open it again) so it loads Tessaron.",
                    "请打开或重启 " + names + "（完全退出后再打开），让它加载 Tessaron。");
        return state;
    }
    const std::string loaded = L10n::and_(loadedNames);
    state.detail = L10n::t(loaded + " loaded Tessaron", loaded + " 已加载 Tessaron");
    if (!notLoadedNames.empty()) {
        const std::string rest = L10n::and_(notLoadedNames);
        state.detail += L10n::t(". To use " + rest + " too, open or restart it.",
                                "。如果也要用 " + rest + "，请打开或重启它。");
    }
    return state;
}

ConnState pluginOnlineState(const EngineReport &report) {
    ConnState state{ConnKind::pluginOnline,
                    ConnTick::good,
                    L10n::t("Tessaron in a Figma file", "Figma 文件中的 Tessaron"),
                    {}};
    if (!pluginOpen(report)) {
        state.tick = ConnTick::needsFix;
        state.detail = L10n::t("Not open in any Figma file. In Figma: Plugins › Development › Tessaron.",
                               "还没有在任何 Figma 文件中打开。在 Figma 中选择：Plugins（插件）› "
                               "Development（开发）› Tessaron。");
        return state;
    }
    const std::string *file = report.currentFile ? &*report.currentFile : nullptr;
    if (!file) {
        const auto current = std::find_if(report.openFiles.begin(), report.openFiles.end(),
                                          [](const OpenFile &f) { return !f.outdated; });
        if (current != report.openFiles.end() && current->name)
            file = &*current->name;
    }
    if (file) {
        const std::string quoted = L10n::quote(*file);
        state.detail = L10n::t("Open in " + quoted, "已在 " + quoted + " 中打开");
    } else {
        state.detail = L10n::t("Open in a Figma file", "已在一个 Figma 文件中打开");
    }
    return state;
}

ConnState firstCallState(const Snapshot &snapshot, const EngineReport &report) {
    const bool seen = snapshot.firstCallSeen ||
                      std::any_of(report.openFiles.begin(), report.openFiles.end(),
                                  [](const OpenFile &f) { return f.completedCalls.value_or(0) > 0; });
    ConnState state{ConnKind::firstCall, ConnTick::good, L10n::t("First AI request", "第一次 AI 请求"), {}};
    if (seen) {
        state.detail = L10n::t("Your AI has edited or read a Figma file", "AI 已经读取或编辑过 Figma 文件");
    } else {
        state.tick = ConnTick::waiting;
        state.detail = L10n::t("Ask your AI to use Tessaron", "让 AI 使用 Tessaron 试一次");
    }
    return state;
}

} // namespace

std::vector<ConnState> connection(const Snapshot &snapshot) {
    if (!snapshot.report)
        return {};
    const EngineReport &report = *snapshot.report;
    const auto configured = configuredAgents(report);
    return {configState(configured), loadedState(report, configured), pluginOnlineState(report),
            firstCallState(snapshot, report)};
}

std::optional<ConnState> firstConnectionProblem(const Snapshot &snapshot) {
    for (auto &state : connection(snapshot)) {
        if (state.tick == ConnTick::needsFix)
            return std::move(state);
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> outdatedFiles(const EngineReport &report) {
    std::vector<std::optional<std::string>> names;
    for (const auto &file : report.openFiles) {
        if (file.outdated)
            names.push_back(file.name);
    }
    return names;
}

std::optional<std::string> outdatedNotice(const EngineReport &report) {
    const auto files = outdatedFiles(report);
    if (files.empty())
        return std::nullopt;
    std::vector<std::string> quoted;
    for (const auto &name : files) {
        if (name)
            quoted.push_back(L10n::quote(*name));
    }
    const std::string where =
        quoted.empty() ? L10n::t("a Figma file", "一个 Figma 文件") : L10n::and_(quoted);
    return L10n::t("Tessaron in " + where + " is from an older version. Close it and open it again.",
                   where + " 中的 Tessaron 是旧版本。请关闭后重新打开。");
}

std::string trySentence(const std::optional<std::string> &file) {
    const std::string named = file ? " " + L10n::quote(*file) : std::string();
    return L10n::t("Use Tessaron to look at my open Figma file" + named +
                       " and suggest three ways to improve the layout. Don't change anything yet.",
                   "用 Tessaron 看一下我打开的 Figma 文件" + named +
                       "，提出三个改进布局的建议。先不要做任何修改。");
}

} // namespace Flow
} // namespace tessaron
