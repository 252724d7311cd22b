#include "services/command_socket.h"

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/command_request.h"
#include "core/open_outcome.h"
#include "support/unix_socket_client.h"

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::UnixSocketClient;

const std::string badRequestLine =
    R"({"message":"Expected {\"cmd\":\"open-plugin\"}.","ok":false,"outcome":"bad-request"})"
    "\n";
const std::string unknownLine = R"({"message":"Unknown command.","ok":false,"outcome":"unknown-command"})"
                                "\n";
const std::string openedLine = R"({"message":"Tessaron is open in Figma.","ok":true,"outcome":"opened"})"
                               "\n";

// Answers like the app model: the outcome for "open-plugin", "unknown-command" for everything else.
QCoro::Task<json> modelLikeReply(QString command) {
    if (command == QStringLiteral("open-plugin"))
        co_return OpenOutcome(OpenOutcome::opened).json();
    co_return json{{"ok", false}, {"outcome", "unknown-command"}, {"message", "Unknown command."}};
}

// Holds the reply back until the test releases it.
QCoro::Task<json> gatedReply(QFuture<void> gate, QString command) {
    co_await gate;
    co_return co_await modelLikeReply(std::move(command));
}

mode_t modeOf(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool exists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class CommandSocketTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string base() const { return dir.path().toStdString(); }

    // A socket whose handler records each command and the thread it ran on.
    CommandSocket &make(const std::string &path, std::chrono::milliseconds timeout = 60s) {
        socket = std::make_unique<CommandSocket>(QString::fromStdString(path), [this](QString command) {
            commands.push_back(command.toStdString());
            handledOnMainThread = handledOnMainThread && QThread::currentThread() == qApp->thread();
            if (gate)
                return gatedReply(gate->future(), std::move(command));
            return modelLikeReply(std::move(command));
        });
        socket->setReceiveTimeout(timeout);
        return *socket;
    }

    void startAt(const std::string &path, std::chrono::milliseconds timeout = 60s) {
        ASSERT_FALSE(make(path, timeout).start());
        ASSERT_GE(socket->fd(), 0);
    }

    // One exchange in a client thread while this thread serves the handler.
    std::optional<std::string> roundTrip(const std::string &request) {
        auto reply = std::async(std::launch::async,
                                [path = path, request] { return testing::exchange(path, request); });
        EXPECT_TRUE(testing::waitServingEvents(reply));
        return reply.get();
    }

    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/run/app.sock";
    std::unique_ptr<CommandSocket> socket;
    std::vector<std::string> commands;
    bool handledOnMainThread = true;
    std::unique_ptr<QPromise<void>> gate;
};

TEST_F(CommandSocketTest, AnswersEveryKindOfRequestWithOneLineThenCloses) {
    struct Case {
        const char *what;
        std::string request;
        std::string reply;
        std::vector<std::string> commands;
    };
    const std::string padding(15000, 'x');
    const std::vector<Case> cases = {
        {"open-plugin", "{\"cmd\":\"open-plugin\"}\n", openedLine, {"open-plugin"}},
        {"letter case differs", "{\"cmd\":\"Open-Plugin\"}\n", unknownLine, {"Open-Plugin"}},
        {"another word", "{\"cmd\":\"status\"}\n", unknownLine, {"status"}},
        {"other members ignored",
         "{\"x\":[1,{}],\"cmd\":\"open-plugin\",\"y\":null}\n",
         openedLine,
         {"open-plugin"}},
        {"escapes in the word", "{\"cmd\":\"open-\\u0070lugin\"}\n", openedLine, {"open-plugin"}},
        {"escaped quote in the word", "{\"cmd\":\"a\\\"b\"}\n", unknownLine, {"a\"b"}},
        {"spaces around", " { \"cmd\" : \"open-plugin\" } \n", openedLine, {"open-plugin"}},
        {"text after the object", "{\"cmd\":\"open-plugin\"}x\n", badRequestLine, {}},
        {"quote inside left open", "{\"cmd\":\"open\"plugin\"}\n", badRequestLine, {}},
        {"object not closed", "{\"cmd\":\"open-plugin\"\n", badRequestLine, {}},
        {"raw control byte in the word", "{\"cmd\":\"open\tplugin\"}\n", badRequestLine, {}},
        {"not JSON", "open-plugin\n", badRequestLine, {}},
        {"array", "[\"open-plugin\"]\n", badRequestLine, {}},
        {"wrong member", "{\"command\":\"open-plugin\"}\n", badRequestLine, {}},
        {"cmd not a string", "{\"cmd\":5}\n", badRequestLine, {}},
        {"leading line feeds skipped", "\n\n{\"cmd\":\"open-plugin\"}\n", openedLine, {"open-plugin"}},
        {"only line feeds", "\n\n\n", badRequestLine, {}},
        {"two requests in one write",
         "{\"cmd\":\"open-plugin\"}\n{\"cmd\":\"again\"}\n",
         openedLine,
         {"open-plugin"}},
        {"large request under the cap",
         "{\"cmd\":\"open-plugin\",\"pad\":\"" + padding + "\"}\n",
         openedLine,
         {"open-plugin"}},
        {"20000 bytes without a line feed", std::string(20000, '{'), badRequestLine, {}},
        {"valid request cut by the cap",
         "{\"pad\":\"" + std::string(17000, 'x') + "\",\"cmd\":\"open-plugin\"}\n",
         badRequestLine,
         {}},
    };
    startAt(path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        EXPECT_EQ(roundTrip(c.request), c.reply);
        EXPECT_EQ(commands, c.commands);
    }
    EXPECT_TRUE(handledOnMainThread);
}

TEST_F(CommandSocketTest, RequestWithoutLineFeedIsAnsweredWhenTheClientStopsWriting) {
    startAt(path); // a time-out of a minute: the answer must come from the half-close
    auto reply = std::async(std::launch::async, [this] {
        UnixSocketClient client;
        if (!client.connect(path) || !client.write("{\"cmd\":\"open-plugin\"}"))
            return std::optional<std::string>();
        client.closeWriting();
        return client.readToEnd();
    });
    ASSERT_TRUE(testing::waitServingEvents(reply, 10s));
    EXPECT_EQ(reply.get(), openedLine);
}

TEST_F(CommandSocketTest, RequestWithoutLineFeedIsAnsweredAfterTheReceiveTimeout) {
    const auto timeout = 300ms;
    startAt(path, timeout);
    const auto began = std::chrono::steady_clock::now();
    auto reply = std::async(std::launch::async, [this] {
        UnixSocketClient client; // keeps its side open throughout
        if (!client.connect(path) || !client.write("{\"cmd\":\"open-plugin\"}"))
            return std::optional<std::string>();
        return client.readToEnd();
    });
    ASSERT_TRUE(testing::waitServingEvents(reply, 10s));
    EXPECT_EQ(reply.get(), openedLine);
    EXPECT_GE(std::chrono::steady_clock::now() - began, timeout);
}

TEST_F(CommandSocketTest, RequestInTwoWritesWithAPauseIsReadWhole) {
    startAt(path); // a time-out of a minute: only the second write can complete the request
    auto reply = std::async(std::launch::async, [this] {
        UnixSocketClient
            client; // the first part is there at once, the rest after the loop went back to waiting
        if (!client.connect(path) || !client.write("{\"cmd\":\"open-"))
            return std::optional<std::string>();
        std::this_thread::sleep_for(200ms);
        if (!client.write("plugin\"}\n"))
            return std::optional<std::string>();
        return client.readToEnd();
    });
    ASSERT_TRUE(testing::waitServingEvents(reply, 10s));
    EXPECT_EQ(reply.get(), openedLine);
    EXPECT_EQ(commands, std::vector<std::string>{"open-plugin"});
}

TEST_F(CommandSocketTest, DefaultReceiveTimeoutIsFiveSeconds) {
    EXPECT_EQ(CommandSocket::defaultReceiveTimeout, 5s);
}

TEST_F(CommandSocketTest, SilentClientGetsBadRequestAfterTheTimeout) {
    startAt(path, 200ms);
    auto reply = std::async(std::launch::async, [this] {
        UnixSocketClient client;
        return client.connect(path) ? client.readToEnd() : std::nullopt;
    });
    ASSERT_TRUE(testing::waitServingEvents(reply, 10s));
    EXPECT_EQ(reply.get(), badRequestLine);
}

TEST_F(CommandSocketTest, SurvivesClientsThatVanish) {
    startAt(path);
    { // connects and closes without writing
        UnixSocketClient client;
        ASSERT_TRUE(client.connect(path));
    }
    { // vanishes while the handler is still at work: the reply meets a closed peer (no SIGPIPE)
        gate = std::make_unique<QPromise<void>>();
        gate->start();
        UnixSocketClient client;
        ASSERT_TRUE(client.connect(path));
        ASSERT_TRUE(client.write("{\"cmd\":\"open-plugin\"}\n"));
        ASSERT_TRUE(testing::serveEventsUntil([this] { return !commands.empty(); }));
        client.close();
        gate->finish();
        QCoreApplication::processEvents();
        gate.reset();
    }
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
}

TEST_F(CommandSocketTest, UnwritableRepliesBecomeOkFalse) {
    struct Case {
        const char *what;
        std::function<json()> reply;
    };
    const std::vector<Case> cases = {
        {"ill-formed UTF-8",
         [] {
             return json{{"ok", true}, {"message", "\xff\xfe"}};
         }},
        {"not a number",
         [] {
             return json{{"ok", true}, {"n", std::nan("")}};
         }},
        {"infinity deep inside",
         [] {
             return json{{"a", {{"b", std::numeric_limits<double>::infinity()}}}};
         }},
        {"not an object",
         [] {
             return json::array({1, 2});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandRequest::replyLine(c.reply()), "{\"ok\":false}\n");
    }
    EXPECT_EQ(CommandRequest::replyLineFor("{\"cmd\":\"x\"}\n", [](const std::string &) -> json { throw 1; }),
              "{\"ok\":false}\n");

    // The same over the wire, and a handler that fails.
    socket = std::make_unique<CommandSocket>(QString::fromStdString(path),
                                             [](QString command) -> QCoro::Task<json> {
                                                 if (command == QStringLiteral("throw"))
                                                     throw std::runtime_error("handler failed");
                                                 co_return json{{"message", "\xff"}};
                                             });
    ASSERT_FALSE(socket->start());
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), "{\"ok\":false}\n");
    EXPECT_EQ(roundTrip("{\"cmd\":\"throw\"}\n"), "{\"ok\":false}\n");
}

TEST_F(CommandSocketTest, ReplyLargerThanTheSocketBufferArrivesWhole) {
    const json big = {{"ok", true}, {"outcome", "opened"}, {"message", std::string(4 << 20, 'm')}};
    socket = std::make_unique<CommandSocket>(QString::fromStdString(path),
                                             [big](QString) -> QCoro::Task<json> { co_return big; });
    ASSERT_FALSE(socket->start());
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), big.dump() + "\n");
}

TEST_F(CommandSocketTest, CreatesPrivateFoldersAndSocketFile) {
    const std::string nested = base() + "/a/b/app.sock";
    ::chmod(base().c_str(), 0755);
    const mode_t before = ::umask(022);
    startAt(nested);
    ::umask(before);
    EXPECT_EQ(modeOf(base() + "/a"), 0700u);
    EXPECT_EQ(modeOf(base() + "/a/b"), 0700u);
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(base()), 0755u) << "an existing folder is left as it is";
}

TEST_F(CommandSocketTest, ReplacesStaleFiles) {
    ASSERT_EQ(::mkdir((base() + "/run").c_str(), 0700), 0);
    { // a socket file left behind by a process that ended without removing it
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    startAt(path);
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
    socket.reset(); // gone without stop(): its file stays behind, as after a crash
    ASSERT_TRUE(exists(path));
    startAt(path);
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
    socket->stop();

    ASSERT_TRUE(QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly)); // a plain file
    startAt(path);
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
}

TEST_F(CommandSocketTest, StartFailuresLeaveNothingListening) {
    ASSERT_TRUE(QFile(dir.filePath("file")).open(QIODevice::WriteOnly));
    auto ofLength = [this](std::size_t length) {
        std::string p = base() + "/";
        return p + std::string(length - p.size(), 's');
    };
    struct Case {
        const char *what;
        std::string path;
        std::errc error;
    };
    const std::vector<Case> cases = {
        {"one byte over the limit", ofLength(CommandSocket::maxPathBytes), std::errc::filename_too_long},
        {"far too long", ofLength(300), std::errc::filename_too_long},
        {"folder part is a file", base() + "/file/app.sock", std::errc::not_a_directory},
        {"empty", "", std::errc::no_such_file_or_directory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CommandSocket &s = make(c.path);
        EXPECT_EQ(s.start(), std::make_error_code(c.error));
        EXPECT_EQ(s.fd(), -1);
        EXPECT_FALSE(!c.path.empty() && exists(c.path));
    }

    const std::string longest = ofLength(CommandSocket::maxPathBytes - 1);
    startAt(longest);
    path = longest;
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
}

TEST_F(CommandSocketTest, StopRemovesTheFileAndStopsListening) {
    ASSERT_TRUE(QFile(dir.filePath("never.sock")).open(QIODevice::WriteOnly));
    make(base() + "/never.sock").stop(); // never started
    EXPECT_FALSE(exists(base() + "/never.sock"));
    EXPECT_EQ(socket->fd(), -1);

    startAt(path);
    socket->stop();
    EXPECT_EQ(socket->fd(), -1);
    EXPECT_FALSE(exists(path));
    UnixSocketClient client;
    EXPECT_FALSE(client.connect(path));
}

TEST_F(CommandSocketTest, ASecondCopyWithTheSameHomeLeavesTheFirstOnesSocketAlone) {
    startAt(path);
    auto first = std::move(socket);
    CommandSocket &second = make(path);
    EXPECT_EQ(second.start(), std::make_error_code(std::errc::address_in_use));
    EXPECT_EQ(second.fd(), -1);
    second.stop(); // the second copy quits
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine) << "the first copy is still reachable";

    // A file that replaced ours while we ran is not ours to remove either.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    startAt(path);
    first->stop();
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
    socket->stop();
    EXPECT_FALSE(exists(path));
}

TEST_F(CommandSocketTest, ConnectionAcceptedBeforeStopStillGetsItsReply) {
    startAt(path);
    gate = std::make_unique<QPromise<void>>();
    gate->start();
    auto reply = std::async(std::launch::async,
                            [this] { return testing::exchange(path, "{\"cmd\":\"open-plugin\"}\n"); });
    ASSERT_TRUE(testing::serveEventsUntil([this] { return !commands.empty(); }));
    socket->stop();
    gate->finish();
    ASSERT_TRUE(testing::waitServingEvents(reply));
    EXPECT_EQ(reply.get(), openedLine);
}

TEST_F(CommandSocketTest, DestroyedWhileTheHandlerWorks) {
    startAt(path);
    gate = std::make_unique<QPromise<void>>();
    gate->start();
    auto reply = std::async(std::launch::async,
                            [this] { return testing::exchange(path, "{\"cmd\":\"open-plugin\"}\n"); });
    ASSERT_TRUE(testing::serveEventsUntil([this] { return !commands.empty(); }));
    socket.reset(); // the client's connection is closed unanswered; the late reply goes nowhere
    gate->finish();
    ASSERT_TRUE(testing::waitServingEvents(reply));
    EXPECT_EQ(reply.get(), "");
}

// Another user must not be served even when the file and folder modes would let it in, as with a folder
// that already existed with wider permissions.
TEST_F(CommandSocketTest, PeersOfAnotherUserAreClosedUnanswered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    startAt(path);
    ::chmod(base().c_str(), 0777);
    ::chmod((base() + "/run").c_str(), 0777);
    ::chmod(path.c_str(), 0666);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        char outcome = 'x';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            UnixSocketClient client;
            if (!client.connect(path)) {
                outcome = 'c';
            } else {
                client.write("{\"cmd\":\"open-plugin\"}\n"); // may fail: the server can be quicker
                if (auto got = client.readToEnd(5s))
                    outcome = got->empty() ? '0' : 'r';
                else
                    outcome = 't';
            }
        }
        [[maybe_unused]] auto put = ::write(pipeFds[1], &outcome, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char outcome = 0;
    auto childDone = std::async(std::launch::async, [&] { return ::read(pipeFds[0], &outcome, 1); });
    ASSERT_TRUE(testing::waitServingEvents(childDone));
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    EXPECT_EQ(outcome, '0')
        << "c: could not connect, r: got a reply, t: left hanging, x: could not switch user";
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(roundTrip("{\"cmd\":\"open-plugin\"}\n"), openedLine);
}

TEST(CommandSocketDefaults, DefaultPathIsInTheHomeFolder) {
    EXPECT_EQ(CommandSocket::defaultPath(), QDir::homePath() + "/.tessaron/app.sock");
}

} // namespace
} // namespace tessaron
