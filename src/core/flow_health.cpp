#include "core/flow_health.h"

#include <algorithm>

#include "core/flow_connection.h"
#include "core/flow_stage.h"
#include "core/l10n.h"

namespace tessaron {

std::string_view caseName(Health health) {
    switch (health) {
    case Health::good:
        return "good";
    case Health::needsFix:
        return "needsFix";
    case Health::optional:
        return "optional";
    }
    return "good";
}

std::string_view caseName(Fix fix) {
    switch (fix) {
    case Fix::installFigma:
        return "installFigma";
    case Fix::openAIHelp:
        return "openAIHelp";
    case Fix::setUp:
        return "setUp";
    case Fix::allowOpening:
        return "allowOpening";
    case Fix::openFigma:
        return "openFigma";
    case Fix::launchFigma:
        return "launchFigma";
    }
    return "setUp";
}

std::string MenuStatus::label() const {
    switch (value_) {
    case ready:
        return L10n::t("Ready", "就绪");
    case needsAttention:
        return L10n::t("Needs attention", "需要处理");
    case figmaClosed:
        return L10n::t("Figma is closed", "Figma 未打开");
    }
    return {};
}

std::string_view MenuStatus::symbol() const {
    switch (value_) {
    case ready:
        return "checkmark.circle.fill";
    case needsAttention:
        return "exclamationmark.triangle.fill";
    case figmaClosed:
        return "moon.zzz.fill";
    }
    return {};
}

std::string_view MenuStatus::barSymbol() const {
    switch (value_) {
    case ready:
        return "wand.and.stars";
    case needsAttention:
        return "exclamationmark.triangle";
    case figmaClosed:
        return "moon.zzz";
    }
    return {};
}

std::string_view MenuStatus::caseName() const {
    switch (value_) {
    case ready:
        return "ready";
    case needsAttention:
        return "needsAttention";
    case figmaClosed:
        return "figmaClosed";
    }
    return {};
}

namespace Flow {

namespace {

HealthItem item(ItemKind kind, Health health, std::string title, std::string detail) {
    return {kind, health, std::move(title), std::move(detail), std::nullopt, std::nullopt};
}

HealthItem item(ItemKind kind, Health health, std::string title, std::string detail, Fix fix,
                std::string fixLabel) {
    return {kind, health, std::move(title), std::move(detail), fix, std::move(fixLabel)};
}

HealthItem figmaItem(const Snapshot &snapshot, const EngineReport &report) {
    std::string title = L10n::t("Figma app", "Figma 应用");
    if (figmaInstalled(report)) {
        return item(ItemKind::figma, Health::good, std::move(title),
                    snapshot.figmaRunning ? L10n::t("Installed and open", "已安装，已打开")
                                          : L10n::t("Installed, not open", "已安装，未打开"));
    }
    return item(ItemKind::figma, Health::needsFix, std::move(title),
                L10n::t("Not found on this computer", "这台电脑上没有找到"), Fix::installFigma,
                L10n::t("Get Figma", "下载 Figma"));
}

HealthItem aiItem(const EngineReport &report) {
    std::string title = L10n::t("Your AI", "你的 AI");
    if (aiConnected(report)) {
        const std::string names = L10n::and_(aiNames(report));
        return item(ItemKind::ai, Health::good, std::move(title),
                    L10n::t(names + " set up", "已为 " + names + " 设置"));
    }
    const auto detected = detectedAgents(report);
    if (detected.empty()) {
        return item(ItemKind::ai, Health::needsFix, std::move(title),
                    L10n::t("Claude Code or Codex not found", "没有找到 Claude Code 或 Codex"),
                    Fix::openAIHelp, L10n::t("How to get one", "如何获取"));
    }
    std::vector<EngineStep> ok, bad;
    std::partition_copy(detected.begin(), detected.end(), std::back_inserter(ok), std::back_inserter(bad),
                        [](const EngineStep &s) { return s.state == StepState::ok; });
    const std::string okNames = L10n::and_(displayNames(ok));
    const std::string badNames = L10n::and_(displayNames(bad));
    std::string detail = okNames.empty() ? L10n::t(badNames + " is not set up yet", badNames + " 还没有设置")
                                         : L10n::t(okNames + " set up. " + badNames + " is not set up yet",
                                                   "已为 " + okNames + " 设置。" + badNames + " 还没有设置");
    return item(ItemKind::ai, Health::needsFix, std::move(title), std::move(detail), Fix::setUp,
                L10n::t("Set up", "设置"));
}

HealthItem addonItem(const Snapshot &snapshot, const EngineReport &report) {
    std::string title = L10n::t("Tessaron in Figma", "Figma 中的 Tessaron");
    const bool pluginOk = addonReady(report);
    if (!pluginOk && needsFigmaFirstOpen(snapshot)) {
        if (snapshot.figmaRunning) {
            return item(ItemKind::addon, Health::needsFix, std::move(title),
                        L10n::t("Waiting for Figma to finish opening", "等待 Figma 打开完成"));
        }
        return item(ItemKind::addon, Health::needsFix, std::move(title),
                    L10n::t("Figma has to open once before Tessaron can be added",
                            "需要先打开一次 Figma，才能添加 Tessaron"),
                    Fix::launchFigma, L10n::t("Open Figma", "打开 Figma"));
    }
    const bool backgroundOk = backgroundReady(report);
    if (pluginOk && backgroundOk)
        return item(ItemKind::addon, Health::good, std::move(title), L10n::t("Added", "已添加"));
    if (!pluginOk) {
        return item(ItemKind::addon, Health::needsFix, std::move(title),
                    L10n::t("Not added to Figma yet", "还没有添加到 Figma"), Fix::setUp,
                    L10n::t("Add", "添加"));
    }
    // The plugin is in place, so the trouble is in the background: show the engine's own words when they
    // are plain enough.
    std::optional<std::string> message;
    const auto background = backgroundSteps(report);
    const auto failed = std::find_if(background.begin(), background.end(),
                                     [](const EngineStep &s) { return s.state == StepState::fail; });
    if (failed != background.end())
        message = PlainEnglish::safe(failed->message);
    std::string detail =
        message ? std::move(*message)
                : L10n::t("Something stopped working in the background", "后台有部分功能停止了工作");
    return item(ItemKind::addon, Health::needsFix, std::move(title), std::move(detail), Fix::setUp,
                L10n::t("Fix", "修复"));
}

HealthItem accessItem(const Snapshot &snapshot) {
    std::string title = L10n::t("Open things in Figma", "在 Figma 中打开");
    if (snapshot.accessGranted)
        return item(ItemKind::access, Health::good, std::move(title), L10n::t("Allowed", "已允许"));
    return item(ItemKind::access, Health::optional, std::move(title),
                L10n::t("Not allowed. You can open Tessaron in Figma yourself.",
                        "未允许。你可以自己在 Figma 中打开 Tessaron。"),
                Fix::allowOpening, L10n::t("Allow", "允许"));
}

} // namespace

std::vector<HealthItem> health(const Snapshot &snapshot) {
    if (!snapshot.report)
        return {};
    const EngineReport &report = *snapshot.report;
    std::vector<HealthItem> items;
    items.push_back(figmaItem(snapshot, report));
    items.push_back(aiItem(report));
    items.push_back(addonItem(snapshot, report));
    if (auto notice = outdatedNotice(report)) {
        items.push_back(item(ItemKind::open, Health::needsFix, L10n::t("Tessaron panel", "Tessaron 面板"),
                             std::move(*notice)));
    }
    items.push_back(accessItem(snapshot));
    return items;
}

MenuStatus menuStatus(const Snapshot &snapshot) {
    if (!snapshot.report)
        return MenuStatus::needsAttention;
    const auto items = health(snapshot);
    if (std::any_of(items.begin(), items.end(),
                    [](const HealthItem &i) { return i.health == Health::needsFix; }))
        return MenuStatus::needsAttention;
    return snapshot.figmaRunning ? MenuStatus::ready : MenuStatus::figmaClosed;
}

} // namespace Flow
} // namespace tessaron
