#include "services/setup_telemetry.h"

#include "services/settings.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <set>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaron {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::LocalHttpServer;

const auto eventTime = system_clock::time_point(seconds(1700000000) + milliseconds(250));
constexpr char insertID[] = "6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8";

TEST(SetupTelemetryTest, RequestCarriesTheStageAndTheSharedFields) {
    testing::ScopedEnv origin(Settings::telemetryOriginEnv, "https://t.example");
    HttpRequest request = SetupTelemetry::request(SetupStage::connectAI, true, false, "2.0.1",
                                                  "00ff00ff00ff00ff", eventTime, 14, insertID);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://t.example/mp/track");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.timeout, 15s);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(nlohmann::json::parse(*request.body), nlohmann::json::parse(R"([{"event":"setup_stage",
        "properties":{"distinct_id":"00ff00ff00ff00ff","time":1700000000250,"$insert_id":")" +
                                                                          std::string(insertID) + R"(",
        "product":"tessaron","os":"macOS 14","stage":"connect_ai","ai_found":true,"ai_skipped":false,
        "app_version":"2.0.1"}}])"));
}

TEST(SetupTelemetryTest, EveryStageTravelsUnderItsTelemetryName) {
    const std::pair<SetupStage, const char *> stages[] = {
        {SetupStage::checking, "checking"},          {SetupStage::engineProblem, "engine_problem"},
        {SetupStage::installFigma, "install_figma"}, {SetupStage::connectAI, "connect_ai"},
        {SetupStage::addToFigma, "add_to_figma"},    {SetupStage::allowOpening, "allow_opening"},
        {SetupStage::openInFigma, "open_in_figma"},  {SetupStage::done, "done"},
    };
    for (const auto &[stage, name] : stages) {
        auto body = nlohmann::json::parse(
            *SetupTelemetry::request(stage, false, true, "2.0", "id", eventTime, 12, insertID).body);
        EXPECT_EQ(body[0]["properties"]["stage"], name);
        EXPECT_EQ(body[0]["properties"]["ai_skipped"], true);
        EXPECT_FALSE(body[0]["properties"].contains("app_version")); // 2.0 is not x.y.z
    }
}

class LiveSetupTelemetryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listening()); }

    LocalHttpServer server;
    testing::ScopedEnv originEnv{Settings::telemetryOriginEnv, server.origin().toUtf8().constData()};
};

TEST_F(LiveSetupTelemetryTest, TrackReturnsAtOnceAndTheEventArrives) {
    HttpRequest request = SetupTelemetry::request(SetupStage::addToFigma, false, false, "1.0.0",
                                                  "0123456789abcdef", eventTime, 6, insertID);
    server.replyToAll({200, {}, /*hang=*/true});
    SetupTelemetry::live().track(request);
    // The server runs on this thread, so a track that waited for its answer would never have returned.
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(server.waitForRequests(1));
    const auto &got = server.requests()[0];
    EXPECT_EQ(got.requestLine, "POST /mp/track HTTP/1.1");
    EXPECT_EQ(got.header("content-type"), "application/json");
    EXPECT_EQ(got.body.toStdString(), *request.body);
}

TEST_F(LiveSetupTelemetryTest, SeveralEventsMayBeInFlightAtOnce) {
    server.replyToAll({200, {}, /*hang=*/true});
    auto live = SetupTelemetry::live(2s);
    for (SetupStage stage : {SetupStage::installFigma, SetupStage::connectAI, SetupStage::addToFigma})
        live.track(SetupTelemetry::request(stage, false, false, "1.0.0", "0123456789abcdef", eventTime, 6,
                                           insertID));
    ASSERT_TRUE(server.waitForRequests(3));
    std::set<std::string> stages;
    for (const auto &r : server.requests())
        stages.insert(nlohmann::json::parse(r.body.toStdString())[0]["properties"]["stage"]);
    EXPECT_EQ(stages, (std::set<std::string>{"install_figma", "connect_ai", "add_to_figma"}));
}

TEST_F(LiveSetupTelemetryTest, AFailedEventDoesNotStopLaterOnes) {
    {
        testing::ScopedEnv nowhere(Settings::telemetryOriginEnv, "http://127.0.0.1:1");
        SetupTelemetry::live().track(SetupTelemetry::request(SetupStage::installFigma, true, false, "1.0.0",
                                                             "0123456789abcdef", eventTime, 6, insertID));
    }
    server.replyToAll({500, "no"});
    SetupTelemetry::live().track(SetupTelemetry::request(SetupStage::connectAI, true, false, "1.0.0",
                                                         "0123456789abcdef", eventTime, 6, insertID));
    SetupTelemetry::live().track(SetupTelemetry::request(SetupStage::done, true, false, "1.0.0",
                                                         "0123456789abcdef", eventTime, 6, insertID));
    ASSERT_TRUE(server.waitForRequests(2));
}

TEST(SetupTelemetryConsentTest, DefaultConsentFollowsTheConfigFile) {
    QTemporaryDir home;
    testing::ScopedEnv homeEnv("HOME", home.path().toUtf8().constData());
    testing::ScopedEnv variable(Settings::telemetryEnv, nullptr);
    SetupTelemetry telemetry([](HttpRequest) {});
    EXPECT_TRUE(telemetry.telemetryOn());
    QDir(home.path()).mkpath(".tessaron");
    QFile config(home.path() + "/.tessaron/config.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"telemetry": false})");
    config.close();
    EXPECT_FALSE(telemetry.telemetryOn());
    EXPECT_FALSE(SetupTelemetry::live().telemetryOn());
}

} // namespace
} // namespace tessaron
