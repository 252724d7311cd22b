#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "engine/commands.h"
#include "engine/engine_paths.h"
#include "engine/plugin_wire.h"
#include "engine/relay/instance_lock.h"
#include "engine/relay/relay_server.h"

namespace tessaron::engine {

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
}

} // namespace

int relayCommand(const Arguments &args) {
    if (!args.empty())
        return usageError("relay takes no arguments");
    if (!relay::makePrivateDir(paths::dataDir())) {
        std::fprintf(stderr, "tessaron: cannot use the folder %s\n", paths::dataDir().c_str());
        return 1;
    }
    relay::InstanceLock lock(paths::relayLock());
    if (!lock.held()) {
        // Another relay has the lock: leave it alone and go.
        std::fputs("tessaron: a relay is already running for this user\n", stderr);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    int argc = 1;
    char name[] = "tessaron";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
    }
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    relay::RelayOptions options{paths::relaySocket(),  paths::installToken(), paths::relayState(), {}, 0,
                                wire::helloDeadlineMs, wire::silentLimitMs};
    for (const auto port : paths::relayPorts)
        options.ports.push_back(port);
    if (const char *ports = std::getenv("TESSARON_RELAY_PORTS"); ports && *ports) {
        // Tests and a second user's relay on a shared machine: "38461,38462".
        options.ports.clear();
        for (const auto &p : QString::fromUtf8(ports).split(u','))
            if (const int n = p.trimmed().toInt(); n > 0 && n < 65536)
                options.ports.push_back(n);
    }
    options.callDeadlineMs = relay::callDeadlineMs;
    if (const char *ms = std::getenv("TESSARON_CALL_DEADLINE_MS"); ms && std::atoi(ms) > 0)
        options.callDeadlineMs = std::atoi(ms);
    if (const char *ms = std::getenv("TESSARON_HELLO_DEADLINE_MS"); ms && std::atoi(ms) > 0)
        options.helloDeadlineMs = std::atoi(ms);
    if (const char *ms = std::getenv("TESSARON_PLUGIN_SILENT_MS"); ms && std::atoi(ms) > 0)
        options.silentLimitMs = std::atoi(ms);

    if (const char *bytes = std::getenv("TESSARON_RELAY_UNSENT_LIMIT_BYTES"); bytes && std::atoll(bytes) > 0)
        options.maxUnsentBytes = std::atoll(bytes);

    relay::RelayServer server(options);
    if (!server.start()) {
        for (const auto &e : server.snapshot().errors)
            std::fprintf(stderr, "tessaron: %s\n", e.c_str());
        return 1;
    }
    const int status = app.exec();
    server.stop();
    return status;
}

} // namespace tessaron::engine
