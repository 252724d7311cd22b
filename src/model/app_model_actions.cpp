// What the views, the command socket and the fix buttons ask the model to do.
#include <QPointer>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "core/l10n.h"
#include "core/open_outcome.h"
#include "model/app_model.h"
#include "model/app_model_parts.h"
#include "services/agent_paths.h"
#include "services/log.h"
#include "services/settings.h"

namespace tessaron {

namespace {

QUrl page(std::string_view address) {
    return QUrl(QString::fromUtf8(address.data(), qsizetype(address.size())));
}

} // namespace

QCoro::Task<OpenOutcome> AppModel::openInFigma() {
    QPointer<AppModel> self(this);
    setBusy(true);
    // The file's name is the user's own words: debug level only.
    qCDebug(logAccessibility).noquote()
        << "opening the plugin; Figma file:" << currentFile().value_or(QStringLiteral("(none reported)"));
    const OpenOutcome outcome = co_await c_->opener.open();
    if (!self) {
        co_return outcome;
    }
    // The opener may have found a client that must restart (it answers "access denied" for one started
    // without the renderer switch): the facts say so now, not a second later.
    updateLocalFacts();
    // Its menus are out of sight because of how it started, not for want of a file or of the permission.
    const bool restartFirst =
        figmaRestartAdvised() && outcome != OpenOutcome::opened && outcome != OpenOutcome::figmaNotInstalled;
    if (outcome == OpenOutcome::opened) {
        setNotice(std::nullopt);
    } else if (restartFirst) {
        setNotice(restartAdvice());
    } else {
        setNotice(QString::fromStdString(outcome.message()));
    }
    setShowAccessGuide(outcome == OpenOutcome::accessDenied && !restartFirst);
    setBusy(false);
    co_return outcome;
}

QCoro::Task<nlohmann::json> AppModel::handleCommand(QString cmd) {
    if (cmd == QLatin1String("open-plugin")) {
        const OpenOutcome outcome = co_await openInFigma();
        co_return outcome.json();
    }
    co_return nlohmann::json{{"ok", false}, {"outcome", "unknown-command"}, {"message", "Unknown command."}};
}

void AppModel::perform(Fix fix) {
    switch (fix) {
    case Fix::installFigma:
        openWebPage(WebPage::figmaDownload);
        break;
    case Fix::openAIHelp:
        openWebPage(WebPage::claudeCode);
        break;
    case Fix::setUp:
        runSetup(false);
        break;
    case Fix::allowOpening:
        c_->platform.accessibility->requestAndOpenSettings();
        if (onNeedSetupWindow) {
            onNeedSetupWindow();
        }
        break;
    case Fix::openFigma:
        // The outcome is dropped; its notice still shows.
        openInFigma();
        break;
    case Fix::launchFigma:
        launchFigma();
        break;
    }
}

void AppModel::chooseAI() {
    FileChooserOptions options;
    options.title = QString::fromStdString(L10n::t("Choose claude or codex", "选择 claude 或 codex"));
    const std::optional<QString> chosen = c_->platform.desktop->chooseFile(options);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    bool saved = false;
    try {
        AgentPaths::save(chosen->toStdString(), c_->platform.systemFacts.home().toStdString());
        saved = true;
    } catch (...) {
        // Not an agent, or the file could not be written: both get the one notice below.
    }
    if (saved) {
        setNotice(std::nullopt);
    } else {
        setNotice(QString::fromStdString(
            L10n::t("That file is not claude or codex. Choose the file named claude or codex.",
                    "这个文件不是 claude 或 codex。请选择名为 claude 或 codex 的文件。")));
    }
    refresh();
}

void AppModel::continueWithoutAI() {
    editSnapshot([](Snapshot &s) { s.aiSkipped = true; });
    noteAISearch(now());
}

void AppModel::skipAccess() {
    editSnapshot([](Snapshot &s) { s.accessSkipped = true; });
    remember(Settings::accessSkippedKey);
    markDoneIfFinished();
}

void AppModel::skipOpen() {
    editSnapshot([](Snapshot &s) { s.openSkipped = true; });
    remember(Settings::openSkippedKey);
    markDoneIfFinished();
}

void AppModel::finishedAccessGranted() {
    markDoneIfFinished();
}

void AppModel::requestAccess() {
    c_->platform.accessibility->requestAndOpenSettings();
}

void AppModel::launchFigma() {
    // Opening the installed app brings a running one to the front; nothing waits for it.
    if (c_->platform.figma->installed()) {
        c_->platform.figma->activate();
    }
}

QString AppModel::restartAdvice(RestartReason reason) {
    if (reason == RestartReason::startedHidden) {
        return QString::fromStdString(
            L10n::t("Figma was started without accessibility support for its window. Restart Figma once "
                    "from Tessaron so Tessaron can use its menus.",
                    "Figma 启动时没有为窗口开启辅助功能支持。请从 Tessaron 重启一次 Figma，让 Tessaron "
                    "可以使用它的菜单。"));
    }
    return QString::fromStdString(
        L10n::t("Figma was already open when the accessibility switch went on. Restart Figma once so "
                "Tessaron can use its menus.",
                "打开辅助功能开关时 Figma 已经在运行。请重启一次 Figma，让 Tessaron 可以使用它的菜单。"));
}

QString AppModel::restartAdvice() const {
    return restartAdvice(restartReason_);
}

void AppModel::restartFigma() {
    if (!c_->platform.figma->installed()) {
        return;
    }
    c_->platform.figma->restart();
    if (notice_ == restartAdvice(RestartReason::startedBeforeSwitch) ||
        notice_ == restartAdvice(RestartReason::startedHidden)) {
        setNotice(std::nullopt);
    }
}

void AppModel::setLaunchAtLogin(bool on) {
    try {
        c_->login->setEnabled(on);
    } catch (...) {
        // The property shows the real state, read back below.
    }
    assignLaunchAtLogin(c_->login->isEnabled());
}

void AppModel::openUpdatePage() {
    c_->platform.desktop->openUrl(UpdateChecker::downloadPage());
}

void AppModel::openWebPage(WebPage which) {
    switch (which) {
    case WebPage::figmaDownload:
        c_->platform.desktop->openUrl(page(Settings::figmaDownloadPage));
        break;
    case WebPage::claudeCode:
        c_->platform.desktop->openUrl(page(Settings::claudeCodePage));
        break;
    case WebPage::codex:
        c_->platform.desktop->openUrl(page(Settings::codexPage));
        break;
    }
}

void AppModel::copyTrySentence() {
    const std::optional<std::string> file = snapshot_.report ? snapshot_.report->currentFile : std::nullopt;
    c_->platform.desktop->copyText(QString::fromStdString(Flow::trySentence(file)));
}

void AppModel::setUpAgain() {
    setForceSetupView(true);
    if (onNeedSetupWindow) {
        onNeedSetupWindow();
    }
}

} // namespace tessaron
