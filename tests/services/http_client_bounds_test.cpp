// Servers that never stop sending or send one byte at a time: the reply read stays small and every
// request is over by its time-out, measured from its start.
#include "services/http_client.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "services/settings.h"
#include "services/update_checker.h"
#include "support/local_http_server.h"
#include "support/process_probe.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;
using testing::selfStatusKb;

// How far this process's peak resident memory may rise over one request.
constexpr long memoryBoundKb = 16 * 1024;

TEST(HttpClientBounds, FloodsAndTricklesEndAsFailuresWithinTheTimeOut) {
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    struct Case {
        const char *name;
        LocalHttpServer::Reply reply;
        std::chrono::milliseconds timeout;
        int status;
        qsizetype bodySize;
        std::chrono::milliseconds overWithin;
    };
    const auto plain = [](qsizetype size) { return LocalHttpServer::Reply{200, QByteArray(size, 'x')}; };
    LocalHttpServer::Reply endless;
    endless.endless = true;
    LocalHttpServer::Reply claimsTenGigabytes = endless;
    claimsTenGigabytes.declaredLength = qint64(10) << 30;
    LocalHttpServer::Reply trickle;
    trickle.trickleEvery = 300ms;
    const Case cases[] = {
        {"endless body", endless, 15s, 0, 0, 5s},
        {"endless body with a length of 10 GB", claimsTenGigabytes, 15s, 0, 0, 5s},
        {"a byte every 300 ms", trickle, 1500ms, 0, 0, 3s},
        {"body at the limit", plain(HttpClient::maxReplyBytes), 15s, 200, HttpClient::maxReplyBytes, 5s},
        {"body one byte over the limit", plain(HttpClient::maxReplyBytes + 1), 15s, 0, 0, 5s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.replyToAll(c.reply);
        HttpRequest request;
        request.url = server.url(QStringLiteral("/latest")).toStdString();
        request.timeout = c.timeout;
        const long peakBefore = selfStatusKb("VmHWM");
        QElapsedTimer clock;
        clock.start();
        const auto reply = test::runTask(HttpClient::send(request), 20s);
        ASSERT_TRUE(reply.has_value()) << "the request never ended";
        EXPECT_LT(clock.elapsed(), c.overWithin.count());
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body.size(), c.bodySize);
        EXPECT_LT(selfStatusKb("VmHWM") - peakBefore, memoryBoundKb);
    }
}

TEST(HttpClientBounds, TheUpdateCheckIsOverWithinFifteenSecondsOfATrickle) {
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    LocalHttpServer::Reply trickle;
    trickle.trickleEvery = 5s;
    server.replyToAll(trickle);
    testing::ScopedEnv releases(Settings::releasesUrlEnv,
                                server.url(QStringLiteral("/latest")).toUtf8().constData());
    QElapsedTimer clock;
    clock.start();
    const auto result = test::runTask(UpdateChecker::live().newerVersion(QStringLiteral("1.0.0")), 30s);
    ASSERT_TRUE(result.has_value()) << "the check never ended";
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_GE(clock.elapsed(), 14'000);
    EXPECT_LT(clock.elapsed(), 16'500);
}

} // namespace
} // namespace tessaron
