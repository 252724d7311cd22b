#include "services/launch_ping.h"

#include "services/settings.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <atomic>
#include <set>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;

bool isID(const QString &id) {
    return QRegularExpression("^[0-9a-f]{16}$").match(id).hasMatch();
}

void writeConfig(const QString &home, const QByteArray &text) {
    QDir(home).mkpath(".tessaron");
    QFile file(home + "/.tessaron/config.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// ---- consent rule ----

struct ConsentCase {
    std::optional<const char *> variable; // TESSARON_TELEMETRY, absent when unset
    std::optional<QByteArray> config;     // config.json, absent when missing
    bool enabled;
};

TEST(TelemetryConsentTest, EnvironmentAndConfigFile) {
    const ConsentCase cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, QByteArray(), true},
        {std::nullopt, QByteArray("not json"), true},
        {std::nullopt, QByteArray(R"({"telemetry": false})"), false},
        {std::nullopt, QByteArray(R"({"telemetry": true})"), true},
        {std::nullopt, QByteArray(R"({"telemetry": "no"})"), true},
        {std::nullopt, QByteArray(R"({"telemetry": null})"), true},
        {std::nullopt, QByteArray(R"([{"telemetry": false}])"), true},
        {" OFF ", std::nullopt, false},
        {"\toff", QByteArray(R"({"telemetry": true})"), false},
        {"0", std::nullopt, false},
        {"no", std::nullopt, false},
        {"false", std::nullopt, false},
        {"1", QByteArray(R"({"telemetry": false})"), false}, // the variable can never force it on
        {"true", std::nullopt, true},
        {"", std::nullopt, true},
    };
    for (const auto &c : cases) {
        QTemporaryDir home;
        if (c.config)
            writeConfig(home.path(), *c.config);
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin");
        if (c.variable)
            env.insert(Settings::telemetryEnv, *c.variable);
        EXPECT_EQ(LaunchPing::telemetryEnabled(env, home.path()), c.enabled)
            << "variable " << c.variable.value_or("(unset)") << ", config "
            << (c.config ? c.config->constData() : "(missing)");
    }
}

TEST(TelemetryConsentTest, ConfigIsReadAfreshOnEveryCall) {
    QTemporaryDir home;
    testing::ScopedEnv homeEnv("HOME", home.path().toUtf8().constData());
    testing::ScopedEnv variable(Settings::telemetryEnv, nullptr);
    auto consent = LaunchPing::defaultTelemetryOn();
    EXPECT_TRUE(consent());
    writeConfig(home.path(), R"({"telemetry": false})");
    EXPECT_FALSE(consent());
    writeConfig(home.path(), R"({"telemetry": true})");
    EXPECT_TRUE(consent());
    {
        testing::ScopedEnv off(Settings::telemetryEnv, "Off");
        EXPECT_FALSE(consent());
    }
    EXPECT_TRUE(consent());
}

TEST(TelemetryConsentTest, UnreadableConfigLeavesTelemetryOn) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(".tessaron/config.json"); // a directory where the file should be
    EXPECT_TRUE(LaunchPing::telemetryEnabled(QProcessEnvironment(), home.path()));
}

// ---- installation identifier ----

TEST(AppIDTest, CreatesStoresAndKeepsAnIdentifier) {
    Preferences prefs = Preferences::inMemory();
    QString id = LaunchPing::appID(prefs);
    EXPECT_TRUE(isID(id)) << id.toStdString();
    EXPECT_EQ(prefs.stringValue("launchPingID"), id);
    EXPECT_EQ(LaunchPing::appID(prefs), id);
    EXPECT_NE(LaunchPing::appID(Preferences::inMemory()), id);
}

TEST(AppIDTest, ReplacesInvalidValuesAndKeepsValidOnes) {
    const std::pair<const char *, bool> cases[] = {
        {"00ff00ff00ff00ff", true},
        {"0123456789abcdef", true},
        {"00FF00FF00FF00FF", false},
        {"00ff00ff00ff00f", false},
        {"00ff00ff00ff00ff0", false},
        {"00ff00ff00ff00fg", false},
        {"", false},
        {" 00ff00ff00ff00f", false},
    };
    for (const auto &[stored, kept] : cases) {
        Preferences prefs = Preferences::inMemory();
        prefs.setString("launchPingID", stored);
        QString id = LaunchPing::appID(prefs);
        EXPECT_TRUE(isID(id));
        EXPECT_EQ(id == QString(stored), kept) << stored;
        EXPECT_EQ(prefs.stringValue("launchPingID"), id);
    }
}

TEST(AppIDTest, ThreadsAskingAtOnceGetOneIdentifier) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.conf");
    Preferences::atPath(path).setString("launchPingID", "INVALID");
    constexpr int threads = 8;
    std::vector<QString> ids(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Preferences own = Preferences::atPath(path); // separate stores on one file
            ++ready;
            while (ready < threads) {
            }
            ids[t] = LaunchPing::appID(own);
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_TRUE(isID(ids[0]));
    EXPECT_EQ(Preferences::atPath(path).stringValue("launchPingID"), ids[0]);
}

// ---- requests ----

TEST(LaunchPingTest, ImageURL) {
    testing::ScopedEnv origin(Settings::telemetryOriginEnv, nullptr);
    EXPECT_EQ(LaunchPing::url("1.4.2", "00ff00ff00ff00ff").toString(),
              "https://telemetry.tessaron.app/p.gif?v=app-1.4.2&i=00ff00ff00ff00ff");
    EXPECT_EQ(LaunchPing::url("1.4.2", "00ff00ff00ff00ff").query(), "v=app-1.4.2&i=00ff00ff00ff00ff");
    EXPECT_EQ(LaunchPing::trackURL(), "https://telemetry.tessaron.app/mp/track");

    testing::ScopedEnv local(Settings::telemetryOriginEnv, "http://127.0.0.1:9/");
    EXPECT_EQ(LaunchPing::url("1.4.2-beta", "x y").toEncoded(),
              "http://127.0.0.1:9/p.gif?v=app-1.4.2-beta&i=x%20y");
    EXPECT_EQ(LaunchPing::trackURL(), "http://127.0.0.1:9/mp/track");
}

TEST(LaunchPingTest, InsertIDIsALowerCaseUUID) {
    QString a = LaunchPing::newInsertID();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(a)
                    .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, LaunchPing::newInsertID());
}

// The live sender against a real local server.
class LivePingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listening()); }

    LocalHttpServer server;
    QTemporaryDir home;
    testing::ScopedEnv homeEnv{"HOME", home.path().toUtf8().constData()};
    testing::ScopedEnv originEnv{Settings::telemetryOriginEnv, server.origin().toUtf8().constData()};
    testing::ScopedEnv telemetryEnv{Settings::telemetryEnv, nullptr};
    Preferences prefs = Preferences::inMemory();
};

TEST_F(LivePingTest, SendsTheImageRequestThenTheEvent) {
    prefs.setString("launchPingID", "00ff00ff00ff00ff");
    auto started = std::chrono::system_clock::now();
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4.2", prefs), 10s));
    ASSERT_EQ(server.requests().size(), 2u);

    const auto &image = server.requests()[0];
    EXPECT_EQ(image.requestLine, "GET /p.gif?v=app-1.4.2&i=00ff00ff00ff00ff HTTP/1.1");
    EXPECT_EQ(image.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_TRUE(image.body.isEmpty());

    const auto &event = server.requests()[1];
    EXPECT_EQ(event.requestLine, "POST /mp/track HTTP/1.1");
    EXPECT_EQ(event.header("content-type"), "application/json");
    EXPECT_EQ(event.header("content-length"), QByteArray::number(event.body.size()));
    auto doc = nlohmann::json::parse(event.body.toStdString());
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["event"], "app_launched");
    const auto &p = doc[0]["properties"];
    EXPECT_EQ(p.size(), 6u);
    EXPECT_EQ(p["distinct_id"], "00ff00ff00ff00ff");
    EXPECT_EQ(p["product"], "tessaron");
    EXPECT_EQ(p["app_version"], "1.4.2");
    EXPECT_TRUE(QRegularExpression("^macOS [0-9]+$").match(QString::fromStdString(p["os"])).hasMatch());
    EXPECT_EQ(p["$insert_id"].get<std::string>().size(), 36u);
    auto sentAt = p["time"].get<std::int64_t>();
    auto startedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(started.time_since_epoch()).count();
    EXPECT_GE(sentAt, startedMs);
    EXPECT_LT(sentAt, startedMs + 10000);
}

TEST_F(LivePingTest, FirstLaunchCreatesTheIdentifierItSends) {
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4", prefs), 10s));
    auto id = prefs.stringValue("launchPingID");
    ASSERT_TRUE(id && isID(*id));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].query(), "v=app-1.4&i=" + id->toUtf8());
    auto doc = nlohmann::json::parse(server.requests()[1].body.toStdString());
    EXPECT_EQ(doc[0]["properties"]["distinct_id"], id->toStdString());
    EXPECT_FALSE(doc[0]["properties"].contains("app_version"));

    // The next launch uses the same identifier.
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4", prefs), 10s));
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests()[2].query(), "v=app-1.4&i=" + id->toUtf8());
}

TEST_F(LivePingTest, TelemetryOffStillSendsTheImageRequestButNoEvent) {
    writeConfig(home.path(), R"({"telemetry": false})");
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4.2", prefs), 10s));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path(), "/p.gif");
    // Nothing further arrives later either.
    EXPECT_FALSE(server.waitForRequests(2, 300ms));
}

TEST_F(LivePingTest, NoTrackFunctionSendsNoEvent) {
    LaunchPing live = LaunchPing::live();
    LaunchPing imageOnly(live.send);
    ASSERT_TRUE(test::runTask(imageOnly.ping("1.4.2", prefs), 10s));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LivePingTest, ServerErrorsEndSilently) {
    server.replyToAll({500, "oops"});
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4.2", prefs), 10s));
    EXPECT_EQ(server.requests().size(), 2u); // a failed image request does not stop the event
}

TEST_F(LivePingTest, UnreachableServerEndsQuickly) {
    testing::ScopedEnv nowhere(Settings::telemetryOriginEnv, "http://127.0.0.1:1");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::runTask(LaunchPing::live().ping("1.4.2", prefs), 10s));
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(LivePingTest, HangingServerIsCutOffByTheTimeOut) {
    server.replyToAll({200, {}, /*hang=*/true});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::runTask(LaunchPing::live(300ms).ping("1.4.2", prefs), 10s));
    // Both requests reached the server and each was given up after its time-out.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_GE(clock.elapsed(), 500);
}

TEST(LaunchPingFakeTest, PingUsesTheRecordsFunctionsAndAsksConsentAfresh) {
    std::vector<QUrl> sent;
    std::vector<HttpRequest> tracked;
    int asked = 0;
    bool consent = true;
    LaunchPing ping(
        [&](QUrl url) -> QCoro::Task<void> {
            sent.push_back(url);
            co_return;
        },
        [&](HttpRequest request) -> QCoro::Task<void> {
            tracked.push_back(request);
            co_return;
        },
        [&] {
            ++asked;
            return consent;
        });
    Preferences prefs = Preferences::inMemory();
    ASSERT_TRUE(test::runTask(ping.ping("2.0.0", prefs), 5s));
    consent = false;
    ASSERT_TRUE(test::runTask(ping.ping("2.0.0", prefs), 5s));
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(tracked.size(), 1u);
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace tessaron
