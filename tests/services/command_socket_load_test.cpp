#include "services/command_socket.h"

#include <filesystem>
#include <future>
#include <latch>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <malloc.h>
#include <poll.h>

#include "core/open_outcome.h"
#include "support/unix_socket_client.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::UnixSocketClient;

const std::string request = "{\"cmd\":\"open-plugin\"}\n";
const std::string openedLine = OpenOutcome(OpenOutcome::opened).json().dump() + "\n";

QCoro::Task<json> openedReply(QString) {
    co_return OpenOutcome(OpenOutcome::opened).json();
}

std::size_t entriesIn(const char *folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

struct Usage {
    std::size_t threads = entriesIn("/proc/self/task");
    std::size_t descriptors = entriesIn("/proc/self/fd");
    std::size_t heapBytes = mallinfo2().uordblks + mallinfo2().hblkhd;
};

bool hasData(const UnixSocketClient &client) {
    pollfd p{client.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Clients that crowd in or say nothing must not keep a well-behaved one waiting, and once they are gone the
// process is back where it started.
TEST(CommandSocketLoad, CrowdsAndSilentClientsDoNotHoldUpOthersAndLeaveNothingBehind) {
    mallopt(M_ARENA_MAX, 1); // every thread allocates where mallinfo2() looks
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("app.sock").toStdString();
    CommandSocket socket(QString::fromStdString(path), openedReply);
    socket.setReceiveTimeout(120s); // far beyond the test: silent clients stay until they leave
    ASSERT_FALSE(socket.start());

    auto served = [&](const std::string &bytes) {
        auto reply = std::async(std::launch::async, [&] { return testing::exchange(path, bytes); });
        EXPECT_TRUE(testing::waitServingEvents(reply));
        return reply.get();
    };
    ASSERT_EQ(served(request), openedLine); // warm up before taking the idle level
    const Usage idle;

    std::vector<std::unique_ptr<UnixSocketClient>> silent;
    for (int i = 0; i < 50; ++i) {
        silent.push_back(std::make_unique<UnixSocketClient>());
        ASSERT_TRUE(silent.back()->connect(path));
    }

    constexpr int crowdSize = 200;
    std::latch go(crowdSize + 1);
    std::vector<std::future<std::optional<std::string>>> crowd;
    for (int i = 0; i < crowdSize; ++i) {
        crowd.push_back(std::async(std::launch::async, [&] {
            go.arrive_and_wait();
            return testing::exchange(path, request, 60s);
        }));
    }
    go.arrive_and_wait();
    EXPECT_EQ(served(request), openedLine);
    for (auto &reply : crowd) {
        ASSERT_TRUE(testing::waitServingEvents(reply, 60s));
        EXPECT_EQ(reply.get(), openedLine);
    }
    for (const auto &client : silent)
        EXPECT_FALSE(hasData(*client)) << "a silent client was answered before its time-out";
    EXPECT_EQ(served(request), openedLine);

    silent.clear();
    silent.shrink_to_fit();
    crowd.clear();
    crowd.shrink_to_fit();
    const bool settled = testing::serveEventsUntil([&] {
        const Usage now;
        return now.threads == idle.threads && now.descriptors == idle.descriptors;
    });
    const Usage after;
    EXPECT_TRUE(settled) << "threads " << idle.threads << " -> " << after.threads << ", descriptors "
                         << idle.descriptors << " -> " << after.descriptors;
    malloc_trim(0);
    EXPECT_LT(Usage().heapBytes, idle.heapBytes + 48 * 1024) << "heap in use grew from " << idle.heapBytes;
}

} // namespace
} // namespace tessaron
