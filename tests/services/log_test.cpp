#include "services/log.h"

#include "services/plugin_opener.h"
#include "services/preferences.h"
#include "services/settings.h"
#include "services/update_checker.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaron {
namespace {

const QLoggingCategory &(*const categories[])() = {logEngine, logSocket, logAccessibility, logNetwork,
                                                   logPreferences};

TEST(Log, CategoriesAreSilentUntilTurnedOnAndNamedPerService) {
    QStringList names;
    for (auto category : categories) {
        names << QString::fromLatin1(category().categoryName());
        EXPECT_FALSE(category().isDebugEnabled()) << names.back().toStdString();
        EXPECT_FALSE(category().isInfoEnabled()) << names.back().toStdString();
        EXPECT_FALSE(category().isWarningEnabled()) << names.back().toStdString();
    }
    EXPECT_EQ(names, QStringList({"tessaron.engine", "tessaron.socket", "tessaron.accessibility",
                                  "tessaron.network", "tessaron.preferences"}));

    Log::enableAll();
    for (auto category : categories) {
        EXPECT_TRUE(category().isDebugEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isWarningEnabled()) << category().categoryName();
    }
    QLoggingCategory::setFilterRules({});
    EXPECT_FALSE(logSocket().isWarningEnabled());
}

using namespace std::chrono_literals;
using testing::LogCapture;

// The lines of one category.
QStringList linesOf(const char *category) {
    QStringList found;
    for (const QString &line : LogCapture::lines())
        if (line.section(' ', 1, 1) == QLatin1String(category) + ':')
            found << line;
    return found;
}

// A Figma whose "Plugins" menu is there (or not) and whose presses succeed (or not).
class FixedMenu final : public FigmaMenuAccess {
  public:
    bool trusted = true;
    bool menu = true;
    bool pressWorks = false;

    bool isTrusted() const override { return trusted; }
    bool figmaInstalled() const override { return true; }
    void activateFigma() override {}
    bool hasMenuBarItem(const QString &title) override { return menu && title == "Plugins"; }
    bool press(const QStringList &) override { return pressWorks; }
};

struct PressCase {
    const char *name;
    bool trusted, menu, pressWorks;
    const char *expected; // the start of the one line
};

TEST(Log, APressWritesOneLineWithItsOutcomeRouteAndTimeAndAFailedOneIsAWarning) {
    const PressCase cases[] = {
        {"item missing", true, true, false,
         "warning tessaron.accessibility: plugin not opened: menu-item-missing | route tried: menu bar | "
         "after "},
        {"no menu by the deadline", true, false, false,
         "warning tessaron.accessibility: plugin not opened: no-file-open | route tried: none: no way into "
         "the "
         "Plugins menu | after "},
        {"bus off", false, true, true,
         "warning tessaron.accessibility: plugin not opened: access-denied | route tried: none: the "
         "accessibility "
         "bus is off or not reachable | after "},
        {"opened", true, true, true, "other tessaron.accessibility: plugin opened via menu bar in "},
    };
    for (const PressCase &c : cases) {
        auto menu = std::make_shared<FixedMenu>();
        menu->trusted = c.trusted;
        menu->menu = c.menu;
        menu->pressWorks = c.pressWorks;
        const PluginOpener opener{menu, 0.05, 0.01};
        LogCapture capture;
        ASSERT_TRUE(testing::awaitTask(opener.open(), 10s).has_value()) << c.name;
        const QStringList lines = linesOf("tessaron.accessibility");
        ASSERT_EQ(lines.size(), 1) << c.name << "\n" << LogCapture::lines().join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(c.expected))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QLatin1String(" ms"))) << lines[0].toStdString();
    }

    auto menu = std::make_shared<FixedMenu>();
    LogCapture quiet(false);
    ASSERT_TRUE(testing::awaitTask(PluginOpener{menu, 0.05, 0.01}.open(), 10s).has_value());
    EXPECT_TRUE(LogCapture::lines().isEmpty()) << LogCapture::lines().join('\n').toStdString();
}

struct CheckCase {
    const char *name;
    test::LocalHttpServer::Reply reply;
    const char *says;
};

TEST(Log, AFailedUpdateCheckWritesOneWarningWithoutTheQueryAndNothingWhenOff) {
    test::LocalHttpServer server;
    // Whatever the query holds never reaches the log.
    testing::ScopedEnv releases(
        Settings::releasesUrlEnv,
        server.url("/repos/tessaron/tessaron/releases/latest?access_token=s3cret").toUtf8().constData());
    test::LocalHttpServer::Reply serverError;
    serverError.status = 500;
    serverError.body = R"({"tag_name":"v9.0.0","token":"b0dy"})";
    test::LocalHttpServer::Reply silence;
    silence.hang = true;
    const CheckCase cases[] = {
        {"server error", serverError, "failed: status 500 after"},
        {"no answer", silence, "timed out after"},
    };
    for (const CheckCase &c : cases) {
        server.replyToAll(c.reply);
        LogCapture capture;
        const auto result = testing::awaitTask(UpdateChecker::live(300ms).newerVersion("1.0.0"), 10s);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_FALSE(*result) << c.name;
        const QStringList lines = linesOf("tessaron.network");
        ASSERT_EQ(lines.size(), 1) << c.name << "\n" << LogCapture::lines().join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(
            QStringLiteral("warning tessaron.network: GET %1 %2")
                .arg(server.url("/repos/tessaron/tessaron/releases/latest"), QLatin1String(c.says))))
            << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains("s3cret") || lines[0].contains("b0dy")) << lines[0].toStdString();
    }

    server.replyToAll(serverError);
    LogCapture quiet(false);
    ASSERT_TRUE(testing::awaitTask(UpdateChecker::live(300ms).newerVersion("1.0.0"), 10s).has_value());
    EXPECT_TRUE(LogCapture::lines().isEmpty()) << LogCapture::lines().join('\n').toStdString();
}

TEST(Log, ADamagedPreferencesFileIsReportedOnceAndItsReplacementToo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tessaron.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A section header cut short: QSettings keeps what it could read and drops the rest when it writes.
    file.write("[General]\nkept=true\n[Window\nwidth=3\n");
    file.close();

    LogCapture capture;
    Preferences store = Preferences::atPath(path);
    EXPECT_TRUE(store.boolValue("kept"));
    EXPECT_FALSE(store.boolValue("other"));
    QStringList lines = linesOf("tessaron.preferences");
    ASSERT_EQ(lines.size(), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("warning tessaron.preferences: preferences file %1 is damaged: what could "
                             "be read is used, and the next change replaces the file (the damaged file "
                             "is kept as %1.damaged)")
                  .arg(path));

    store.setBool("new", true);
    EXPECT_TRUE(store.boolValue("kept") && store.boolValue("new"));
    // What the rewrite dropped is still in the copy.
    QFile copy(path + ".damaged");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("[General]\nkept=true\n[Window\nwidth=3\n"));
    lines = linesOf("tessaron.preferences");
    ASSERT_EQ(lines.size(), 2) << LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(lines[1],
              QStringLiteral("warning tessaron.preferences: damaged preferences file %1 replaced by "
                             "what could be read from it")
                  .arg(path));
}

TEST(Log, AStoreThatCannotBeWrittenSaysSoAtEachWrite) {
    QTemporaryDir dir;
    // A file where the store's folder should be: nothing can be written below it, whoever runs this.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("config/tessaron.conf");

    LogCapture capture;
    Preferences store = Preferences::atPath(path);
    store.setBool("a", true);
    store.setString("b", "x");
    const QStringList lines = linesOf("tessaron.preferences");
    EXPECT_EQ(lines,
              QStringList(2, QStringLiteral("warning tessaron.preferences: preferences not saved: cannot "
                                            "write %1")
                                 .arg(path)));
}

} // namespace
} // namespace tessaron
