#include "services/update_checker.h"

#include "services/settings.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;

TEST(UpdateCheckerTest, Addresses) {
    testing::ScopedEnv releases(Settings::releasesUrlEnv, nullptr);
    EXPECT_EQ(UpdateChecker::latestReleaseURL().toString(),
              "https://api.github.com/repos/tessaron/tessaron/releases/latest");
    EXPECT_EQ(UpdateChecker::downloadPage().toString(), "https://tessaron.app/download");
    testing::ScopedEnv local(Settings::releasesUrlEnv, "http://127.0.0.1:9/latest");
    EXPECT_EQ(UpdateChecker::latestReleaseURL().toString(), "http://127.0.0.1:9/latest");
}

class LiveUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listening()); }

    // Runs one check against the server; fails the test when it does not finish.
    std::optional<QString> check(const QString &running, std::chrono::milliseconds timeout = 15s) {
        auto result = test::runTask(UpdateChecker::live(timeout).newerVersion(running), 10s);
        EXPECT_TRUE(result.has_value()) << "the check did not finish";
        return result.value_or(std::nullopt);
    }

    LocalHttpServer server;
    testing::ScopedEnv releasesEnv{
        Settings::releasesUrlEnv,
        server.url("/repos/tessaron/tessaron/releases/latest").toUtf8().constData()};
};

TEST_F(LiveUpdateTest, RequestsTheLatestReleaseWithTheGitHubMediaType) {
    server.replyToAll({200, R"({"tag_name":"v1.10.0","name":"Tessaron 1.10"})"});
    EXPECT_EQ(check("1.9.3"), "1.10.0");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine, "GET /repos/tessaron/tessaron/releases/latest HTTP/1.1");
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/vnd.github+json");
}

struct ReplyCase {
    int status;
    QByteArray body;
    const char *running;
    std::optional<QString> expected;
};

TEST_F(LiveUpdateTest, DecidesFromStatusAndTag) {
    const ReplyCase cases[] = {
        {200, R"({"tag_name":"v1.10.0"})", "1.9.3", "1.10.0"},
        {200, R"({"tag_name":"V2.0.0"})", "1.9.9", "2.0.0"},
        {200, R"({"tag_name":"1.2"})", "1.1.9", "1.2"},
        {200, R"({"tag_name":"1.2.0"})", "1.2", std::nullopt},
        {200, R"({"tag_name":"v1.2.3"})", "1.2.4", std::nullopt},
        {200, R"({"tag_name":"v1.2.3"})", "1.2.3", std::nullopt},
        {200, R"({"tag_name":"1.2.3-beta"})", "1.0.0", std::nullopt},
        {200, R"({"tag_name":"9.0.0"})", "1.2.3 (45)", std::nullopt},
        {200, R"({"name":"9.0.0"})", "1.0.0", std::nullopt},
        {200, R"({"tag_name":9})", "1.0.0", std::nullopt},
        {200, "<html>rate limited</html>", "1.0.0", std::nullopt},
        {403, R"({"tag_name":"v9.0.0"})", "1.0.0", std::nullopt},
        {404, R"({"tag_name":"v9.0.0"})", "1.0.0", std::nullopt},
        {500, R"({"tag_name":"v9.0.0"})", "1.0.0", std::nullopt},
        {201, R"({"tag_name":"v9.0.0"})", "1.0.0", std::nullopt}, // only 200 counts
    };
    for (const auto &c : cases) {
        server.replyToAll({c.status, c.body});
        EXPECT_EQ(check(c.running), c.expected)
            << c.status << " " << c.body.constData() << " vs " << c.running;
    }
}

TEST_F(LiveUpdateTest, UnreachableServerGivesNoResultQuickly) {
    testing::ScopedEnv nowhere(Settings::releasesUrlEnv, "http://127.0.0.1:1/latest");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(check("1.0.0"), std::nullopt);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(LiveUpdateTest, HangingServerIsCutOffByTheTimeOut) {
    server.replyToAll({200, {}, /*hang=*/true});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(check("1.0.0", 300ms), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_GE(clock.elapsed(), 250);
}

TEST(UpdateCheckerFakeTest, FetchFailureOrThrowGivesNoResult) {
    UpdateChecker failing([](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    auto failed = test::runTask(failing.newerVersion("1.0.0"), 5s);
    ASSERT_TRUE(failed) << "the check did not finish";
    EXPECT_EQ(*failed, std::nullopt);
    UpdateChecker throwing([](QUrl) -> QCoro::Task<std::optional<QByteArray>> {
        throw std::runtime_error("boom");
        co_return std::nullopt;
    });
    auto thrown = test::runTask(throwing.newerVersion("1.0.0"), 5s);
    ASSERT_TRUE(thrown) << "the check did not finish";
    EXPECT_EQ(*thrown, std::nullopt);
}

TEST(UpdateCheckerFakeTest, FetchesTheLatestReleaseURL) {
    testing::ScopedEnv releases(Settings::releasesUrlEnv, nullptr);
    QUrl asked;
    UpdateChecker checker([&](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
        asked = url;
        co_return QByteArray(R"({"tag_name":"v3.0.0"})");
    });
    auto result = test::runTask(checker.newerVersion("2.9.9"), 5s);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "3.0.0");
    EXPECT_EQ(asked, UpdateChecker::latestReleaseURL());
}

} // namespace
} // namespace tessaron
