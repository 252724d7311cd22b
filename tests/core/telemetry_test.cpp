#include "core/telemetry.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

using namespace std::chrono;
using nlohmann::json;

Telemetry::EventFacts facts(std::string version) {
    // 2024-03-01 12:00:00.789 UTC plus a fraction of a millisecond, which is cut off.
    auto now = system_clock::time_point(seconds(1709294400) + milliseconds(789) + microseconds(999));
    return {std::move(version), "00ff00ff00ff00ff", now, 14, "0b9c6d0e-2f3a-4e5b-8c7d-1a2b3c4d5e6f"};
}

TEST(TelemetryTest, PlainVersion) {
    const std::pair<const char *, bool> cases[] = {
        {"1.4.2", true},    {"0.0.0", true},    {"10.20.30", true}, {"1.4", false},  {"1.4.2-beta", false},
        {"v1.4.2", false},  {"1.4.2.1", false}, {"", false},        {"1..2", false}, {" 1.4.2", false},
        {"1.4.2\n", false}, {"a.b.c", false},   {"1.4.", false},
    };
    for (const auto &[version, plain] : cases)
        EXPECT_EQ(Telemetry::isPlainVersion(version), plain) << '"' << version << '"';
}

TEST(TelemetryTest, ImageURLEncodesBothValuesAsQueryComponents) {
    EXPECT_EQ(Telemetry::imageURL("https://t.example", "1.4.2", "00ff00ff00ff00ff"),
              "https://t.example/p.gif?v=app-1.4.2&i=00ff00ff00ff00ff");
    // Characters that would change the query's meaning or are not allowed in it are escaped.
    EXPECT_EQ(Telemetry::imageURL("https://t.example", "1.2.3 (45)&i=x", "a b/c?#"),
              "https://t.example/p.gif?v=app-1.2.3%20%2845%29%26i%3Dx&i=a%20b%2Fc%3F%23");
    EXPECT_EQ(Telemetry::percentEncode("版本~-._+"), "%E7%89%88%E6%9C%AC~-._%2B");
}

TEST(TelemetryTest, AppLaunchedDocument) {
    auto request = Telemetry::appLaunchedRequest("https://t.example/mp/track", facts("1.4.2"));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://t.example/mp/track");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.timeout, seconds(15));
    EXPECT_FALSE(request.reloadIgnoringCache);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(*request.body, json::parse(*request.body).dump()) << "compact serialisation";
    EXPECT_EQ(json::parse(*request.body), json::parse(R"([{"event":"app_launched","properties":{
        "distinct_id":"00ff00ff00ff00ff","time":1709294400789,
        "$insert_id":"0b9c6d0e-2f3a-4e5b-8c7d-1a2b3c4d5e6f",
        "product":"tessaron","os":"macOS 14","app_version":"1.4.2"}}])"));
    EXPECT_TRUE(json::parse(*request.body)[0]["properties"]["time"].is_number_integer());
}

TEST(TelemetryTest, AppVersionOnlyForPlainVersions) {
    for (const char *version : {"1.4", "1.4.2-beta", "2.0"}) {
        auto body = json::parse(*Telemetry::appLaunchedRequest("u", facts(version)).body);
        EXPECT_FALSE(body[0]["properties"].contains("app_version")) << version;
    }
    auto body = json::parse(*Telemetry::appLaunchedRequest("u", facts("0.0.0")).body);
    EXPECT_EQ(body[0]["properties"]["app_version"], "0.0.0");
}

TEST(TelemetryTest, TimeBeforeTheEpochIsCutTowardZero) {
    auto f = facts("1.0.0");
    f.now = system_clock::time_point(-milliseconds(1500) - microseconds(700));
    EXPECT_EQ(Telemetry::baseProperties(f)["time"], -1500);
}

TEST(TelemetryTest, SetupStageDocument) {
    auto request =
        Telemetry::setupStageRequest("https://t.example/mp/track", "connect_ai", true, false, facts("2.0.1"));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    ASSERT_TRUE(request.body);
    EXPECT_EQ(json::parse(*request.body), json::parse(R"([{"event":"setup_stage","properties":{
        "distinct_id":"00ff00ff00ff00ff","time":1709294400789,
        "$insert_id":"0b9c6d0e-2f3a-4e5b-8c7d-1a2b3c4d5e6f",
        "product":"tessaron","os":"macOS 14","stage":"connect_ai",
        "ai_found":true,"ai_skipped":false,"app_version":"2.0.1"}}])"));
}

TEST(TelemetryTest, UnserialisableDocumentGoesOutWithoutBody) {
    auto f = facts("1.0.0");
    f.id = "\xff\xfe"; // not UTF-8
    auto request = Telemetry::appLaunchedRequest("u", f);
    EXPECT_FALSE(request.body);
    EXPECT_EQ(request.method, "POST");
}

TEST(TelemetryTest, EnvironmentSwitch) {
    const std::pair<const char *, bool> cases[] = {
        {"0", true},  {"false", true}, {"off", true},    {" \tOFF\t ", true},
        {"No", true}, {"FALSE", true}, {"1", false},     {"true", false},
        {"", false},  {"o ff", false}, {"\noff", false}, {"disabled", false},
    };
    for (const auto &[value, off] : cases)
        EXPECT_EQ(Telemetry::environmentSwitchesOff(value), off) << '"' << value << '"';
}

TEST(TelemetryTest, ConfigSwitch) {
    const std::pair<const char *, bool> cases[] = {
        {R"({"telemetry": false})", true},
        {R"({"other": 1, "telemetry": false})", true},
        {R"({"telemetry": true})", false},
        {R"({"telemetry": "no"})", false},
        {R"({"telemetry": "off"})", false},
        {R"({"telemetry": 0})", false},
        {R"({"telemetry": null})", false},
        {R"({})", false},
        {R"([false])", false},
        {"", false},
        {"not json", false},
        {R"({"telemetry": false)", false},
    };
    for (const auto &[text, off] : cases)
        EXPECT_EQ(Telemetry::configSwitchesOff(text), off) << text;
}

} // namespace
} // namespace tessaron
