// One running application per user: a later launch finds the running one, asks it to show itself and
// steps back; what a process that is gone left behind does not count as running.
#include "app/single_instance.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaron;
using namespace tessaron::testing;

namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    const QString name = dir.filePath("tessaron.instance");
};

TEST_F(SingleInstanceTest, ALaterLaunchAsksTheRunningOneToReopenEachTime) {
    SingleInstance running(name);
    ASSERT_TRUE(running.claim());
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    for (int launch = 1; launch <= 2; ++launch) {
        SingleInstance later(name);
        EXPECT_FALSE(later.claim()) << "launch " << launch;
        EXPECT_TRUE(reopen.count() == launch || reopen.wait(5000)) << "launch " << launch;
        EXPECT_EQ(reopen.count(), launch);
    }
}

TEST_F(SingleInstanceTest, SomethingElseOnTheChannelDoesNotReopen) {
    SingleInstance running(name);
    ASSERT_TRUE(running.claim());
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    QLocalSocket stranger;
    stranger.connectToServer(name);
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("open everything\n");
    stranger.waitForBytesWritten(2000);
    stranger.disconnectFromServer();
    EXPECT_FALSE(reopen.wait(500));
}

TEST_F(SingleInstanceTest, WhatAGoneProcessLeftBehindDoesNotStopTheNextStart) {
    // A socket file nobody listens on, as a crashed instance leaves it; and a plain file in its place.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(std::size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    const QString plain = dir.filePath("plain.instance");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    for (const QString &leftover : {name, plain}) {
        ASSERT_TRUE(QFile::exists(leftover));
        SingleInstance next(leftover);
        EXPECT_TRUE(next.claim()) << leftover.toStdString();
        // ...and it really listens now.
        SingleInstance later(leftover);
        EXPECT_FALSE(later.claim()) << leftover.toStdString();
    }
}

// A listener of another user at the name, started in a child process that gives up its privileges.
class StrangerListening {
  public:
    explicit StrangerListening(const QByteArray &path) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && fd >= 0 &&
                            ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                            ::chmod(path.constData(), 0777) == 0 && ::listen(fd, 4) == 0;
            const char byte = ok ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
    }
    ~StrangerListening() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool listening() const { return listening_; }

  private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

TEST_F(SingleInstanceTest, AnotherUsersListenerIsNoRunningInstance) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    // A shared folder, as /tmp is where there is no runtime folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther | QFileDevice::ExeOther));
    StrangerListening stranger(QFile::encodeName(name));
    ASSERT_TRUE(stranger.listening());
    SingleInstance launch(name);
    EXPECT_TRUE(launch.claim()) << "a stranger's socket made this launch step back";
}

TEST_F(SingleInstanceTest, TheNextStartRunsOnceTheRunningOneHasEnded) {
    {
        SingleInstance running(name);
        ASSERT_TRUE(running.claim());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstanceName, LivesInTheUsersRuntimeFolderWhenThereIsOne) {
    QTemporaryDir runtime;
    const QString fallback = QDir::temp().filePath(QStringLiteral("tessaron-%1.instance").arg(::getuid()));
    const std::string present = runtime.path().toStdString();
    const std::string missing = present + "/gone";
    struct Case {
        const char *runtimeDir; // null: not set
        QString expected;
    };
    for (const Case &c : {Case{present.c_str(), runtime.filePath("tessaron.instance")},
                          Case{missing.c_str(), fallback}, Case{"", fallback}, Case{nullptr, fallback}}) {
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(SingleInstance::defaultName(), c.expected) << (c.runtimeDir ? c.runtimeDir : "(not set)");
    }
}

} // namespace
