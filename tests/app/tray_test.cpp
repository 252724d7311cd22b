// The tray icon builds the status panel only when it is first to be shown, and a click toggles it; its
// tooltip names the status.
#include "app/popover_window.h"
#include "app/tray.h"
#include "app/tray_watcher.h"
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "support/scoped_env.h"
#include "support/scripted_model.h"
#include "support/widget_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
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

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// The installed symbolic icon goes to the tray by name (the host colours it for its panel); without it,
// or without SVG support in this Qt, the icon painted here. Never a blank icon, never the coloured app
// icon that the theme's dash fallback would find for a missing symbolic one.
TEST(TrayTest, UsesTheInstalledSymbolicIconOnlyWhereQtDrawsItAndAHostColoursIt) {
    QTemporaryDir data;
    const QString hicolor = data.filePath("icons/hicolor");
    ASSERT_TRUE(writeFile(hicolor + "/index.theme",
                          "[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps,48x48/apps\n\n"
                          "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
                          "[48x48/apps]\nSize=48\nType=Fixed\n"));
    QImage app(48, 48, QImage::Format_ARGB32);
    app.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(hicolor + "/48x48/apps") &&
                app.save(hicolor + "/48x48/apps/app.tessaron.Tessaron.png"));

    tessaron::testing::ScopedEnv dataHome("XDG_DATA_HOME", data.filePath("home").toUtf8().constData());
    tessaron::testing::ScopedEnv dataDirs("XDG_DATA_DIRS", data.path().toUtf8().constData());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName(); // none on the offscreen platform
    QIcon::setThemeSearchPaths({data.filePath("icons")});
    QIcon::setThemeName("hicolor");

    ScriptedModel scripted = makeScriptedModel({.report = test::readyReport(), .pluginSeen = true});
    const auto trayIconName = [&] {
        Tray tray(*scripted.model, []() -> PopoverWindow & { throw std::logic_error("no panel here"); });
        EXPECT_FALSE(tray.icon()->icon().isNull());
        return tray.icon()->icon().name();
    };
    EXPECT_EQ(trayIconName(), QString()) << "only the app icon is installed, not the symbolic one";

    for (const char *state : {"ready", "attention", "figma-closed"})
        ASSERT_TRUE(writeFile(
            hicolor + "/symbolic/apps/app.tessaron.Tessaron-" + state + "-symbolic.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M0 0h16v16H0z"/></svg>)"));
    // The symbolic icon needs Qt's SVG plugin and a StatusNotifier host to colour it for the panel.
    const bool hostColours = TrayWatcher::statusNotifierPresent();
    const bool drawsSvg = QImageReader::supportedImageFormats().contains("svg");
    const QString name = trayIconName();
    EXPECT_TRUE(drawsSvg && hostColours
                    ? name.startsWith("app.tessaron.Tessaron-") && name.endsWith("-symbolic")
                    : name.isEmpty())
        << name.toStdString() << ": "
        << (!drawsSvg      ? "this Qt cannot draw SVG: the painted icon"
            : !hostColours ? "no StatusNotifier host: the painted icon"
                           : "the installed icon");

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

} // namespace
