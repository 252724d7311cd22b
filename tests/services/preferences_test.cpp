#include "services/preferences.h"

#include "support/scoped_env.h"

#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaron {
namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    testing::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().toUtf8().constData()};
};

TEST_F(PreferencesTest, AbsentKeysReadFalseAndNothing) {
    for (Preferences prefs : {Preferences::inMemory(), Preferences::standard()}) {
        EXPECT_FALSE(prefs.boolValue("pluginSeen"));
        EXPECT_FALSE(prefs.contains("pluginSeen"));
        EXPECT_EQ(prefs.stringValue("launchPingID"), std::nullopt);
    }
}

TEST_F(PreferencesTest, StandardStoreIsAnIniFileUnderTheConfigDirAndSurvivesReopening) {
    Preferences first = Preferences::standard();
    EXPECT_EQ(first.filePath(), dir.path() + "/tessaron/tessaron.conf");
    first.setBool("accessSkipped", true);
    first.setBool("openSkipped", false);
    first.setString("launchPingID", "00ff00ff00ff00ff");
    ASSERT_TRUE(QFile::exists(first.filePath()));

    Preferences second = Preferences::standard();
    EXPECT_TRUE(second.boolValue("accessSkipped"));
    EXPECT_FALSE(second.boolValue("openSkipped"));
    EXPECT_TRUE(second.contains("openSkipped"));
    EXPECT_EQ(second.stringValue("launchPingID"), "00ff00ff00ff00ff");

    // A write through one store is seen by another already open on the same file.
    second.setBool("pluginSeen", true);
    EXPECT_TRUE(first.boolValue("pluginSeen"));
    first.remove("pluginSeen");
    EXPECT_FALSE(second.contains("pluginSeen"));
}

TEST_F(PreferencesTest, PreviewStoreNeverTouchesTheStandardOne) {
    Preferences standard = Preferences::standard();
    standard.setBool("pluginSeen", true);
    Preferences preview = Preferences::preview();
    EXPECT_NE(preview.filePath(), standard.filePath());
    EXPECT_FALSE(preview.boolValue("pluginSeen"));
    preview.setBool("firstCallSeen", true);
    EXPECT_FALSE(standard.boolValue("firstCallSeen"));
    EXPECT_FALSE(Preferences::standard().boolValue("firstCallSeen"));
}

TEST_F(PreferencesTest, InMemoryCopiesShareOneStoreButStoresAreSeparate) {
    Preferences a = Preferences::inMemory();
    Preferences copy = a;
    copy.setBool("pluginSeen", true);
    EXPECT_TRUE(a.boolValue("pluginSeen"));
    EXPECT_FALSE(Preferences::inMemory().boolValue("pluginSeen"));
    EXPECT_TRUE(a.filePath().isEmpty());
    EXPECT_FALSE(Preferences::standard().boolValue("pluginSeen"));
}

TEST_F(PreferencesTest, UpdateStringStoresOnlyWhatChanged) {
    Preferences prefs = Preferences::atPath(dir.filePath("p.conf"));
    EXPECT_EQ(prefs.updateString("k", [](std::optional<QString> v) { return v.value_or("first"); }), "first");
    EXPECT_EQ(prefs.updateString("k", [](std::optional<QString> v) { return v.value_or("second"); }),
              "first");
    EXPECT_EQ(prefs.stringValue("k"), "first");
}

// Many threads writing and reading at once, through separate stores on the same file and through one
// shared in-memory store: no write is lost and nothing crashes.
TEST_F(PreferencesTest, SafeFromManyThreadsAtOnce) {
    const QString path = dir.filePath("threads.conf");
    Preferences memory = Preferences::inMemory();
    constexpr int threads = 4;
    constexpr int keysPerThread = 10;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Preferences file = Preferences::atPath(path);
            for (int k = 0; k < keysPerThread; ++k) {
                QString key = QStringLiteral("t%1k%2").arg(t).arg(k);
                file.setBool(key, true);
                memory.setString(key, key);
                EXPECT_TRUE(file.boolValue(key));
                EXPECT_EQ(memory.stringValue(key), key);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    Preferences reopened = Preferences::atPath(path);
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < keysPerThread; ++k) {
            QString key = QStringLiteral("t%1k%2").arg(t).arg(k);
            EXPECT_TRUE(reopened.boolValue(key)) << key.toStdString();
            EXPECT_EQ(memory.stringValue(key), key);
        }
}

} // namespace
} // namespace tessaron
