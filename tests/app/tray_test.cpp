// The tray icon builds the status panel only when it is first to be shown, and a click toggles it; its
// tooltip names the status.
#include "app/popover_window.h"
#include "app/tray.h"
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "support/scripted_model.h"
#include "support/widget_probe.h"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <memory>

using namespace tessaron;
using namespace tessaron::testing;

namespace {

TEST(TrayTest, ThePanelIsBuiltOnTheFirstClickAndEachClickTogglesIt) {
    ScriptedModel scripted = makeScriptedModel({.report = test::readyReport(), .pluginSeen = true});
    AppModel &model = *scripted.model;
    std::unique_ptr<PopoverWindow> panel;
    int built = 0;
    Tray tray(model, [&]() -> PopoverWindow & {
        if (!panel) {
            ++built;
            panel = std::make_unique<PopoverWindow>(model, PopoverWindow::Kind::popup);
        }
        return *panel;
    });
    EXPECT_EQ(built, 0) << "the panel was built before anyone asked for it";

    emit tray.icon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_EQ(built, 1);
    EXPECT_TRUE(panel->isVisible());

    emit tray.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(panel->isVisible());
    emit tray.icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(built, 1);

    // A context-menu request is the menu's business, not the panel's.
    emit tray.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(panel->isVisible());
}

TEST(TrayTest, TheTooltipNamesTheStatusInTheInterfaceLanguage) {
    struct Case {
        Lang lang;
        const char *beforeAReport;
        const char *ready;
    };
    const Case cases[] = {
        {Lang::en, "Tessaron — Needs attention", "Tessaron — Ready"},
        {Lang::zh, "Tessaron — 需要处理", "Tessaron — 就绪"},
    };
    for (const Case &c : cases) {
        LangGuard guard(c.lang);
        ScriptedModel scripted = makeScriptedModel(
            {.report = test::readyReport(), .accessGranted = true, .figmaRunning = true, .pluginSeen = true});
        std::unique_ptr<PopoverWindow> panel;
        Tray tray(*scripted.model, [&]() -> PopoverWindow & {
            panel = std::make_unique<PopoverWindow>(*scripted.model, PopoverWindow::Kind::popup);
            return *panel;
        });
        EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8(c.beforeAReport));

        ASSERT_TRUE(awaitDone(scripted.model->refresh()));
        settle();
        EXPECT_EQ(tray.icon()->toolTip(), QString::fromUtf8(c.ready));
    }
}

} // namespace
