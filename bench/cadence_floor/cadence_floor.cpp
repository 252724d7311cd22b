// The floor for the idle application's wake-ups: a plain Qt program with the same cadence and nothing
// else. A one-second timer (the model's tick, doing nothing here) and, every 15 seconds, one child run
// of the engine ("status --json") watched from the main loop: spawned, its output read through a socket
// notifier to the end, then reaped. Run by bench/app_footprint.sh with the engine as the only argument.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void runEngine(const char *engine) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char status[] = "status", json[] = "--json";
    char *argv[] = {const_cast<char *>(engine), status, json, nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, engine, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        return;
    }
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier, fd = fds[0], pid] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        }
        if (n == 0) {
            // End of file: the engine has closed its output and is exiting.
            notifier->deleteLater();
            ::close(fd);
            ::waitpid(pid, nullptr, 0);
        }
    });
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const char *engine = argv[1];
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1000);
    QTimer engineTimer;
    QObject::connect(&engineTimer, &QTimer::timeout, [engine] { runEngine(engine); });
    engineTimer.start(15000);
    runEngine(engine);
    return QCoreApplication::exec();
}
