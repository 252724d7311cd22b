#include "engine/relay_service.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "engine/relay_query.h"
#include "engine/stale_temporaries.h"
#include "services/atomic_file.h"
#include "services/linux/child_process.h"

namespace tessaron::engine {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

fs::path configHome() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    return config && *config ? fs::path(config) : paths::home() / ".config";
}

// One word of a command line, quoted for both systemd's ExecStart and a desktop entry's Exec: inside
// double quotes, backslash, double quote, dollar and backquote are escaped; "%" is doubled. A desktop
// entry's own escaping of the backslash is added by the caller.
std::string quoted(const std::string &word) {
    std::string out = "\"";
    for (const char c : word) {
        if (c == '\\' || c == '"' || c == '$' || c == '`')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + "\"";
}

std::string commandLine(const EngineCommand &engine, bool desktopEntry) {
    std::string line;
    for (const auto &word : engine.line("relay")) {
        std::string q = quoted(word);
        if (desktopEntry) {
            std::string escaped;
            for (const char c : q)
                escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
            q = escaped;
        }
        line += (line.empty() ? "" : " ") + q;
    }
    return line;
}

std::string fileText(const fs::path &file) {
    const FileRead read = readFileSafely(file, 1u << 20);
    return read.ok() ? read.content : std::string();
}

bool fileExists(const fs::path &file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0;
}

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

ChildRun systemctl(const fs::path &program, std::vector<std::string> args) {
    args.insert(args.begin(), "--user");
    return ChildRun::run(program, args, environment(), ChildRun::Errors::discard,
                         std::chrono::steady_clock::now() + 15s, 500ms);
}

// A user systemd we may use: it answers, and it runs for this home (a test's or a sandbox's home with
// the real user's session bus at hand must not get a unit that starts a relay elsewhere).
fs::path usableSystemctl() {
    const fs::path program = findOnPath("systemctl");
    if (program.empty())
        return {};
    const ChildRun env = systemctl(program, {"show-environment"});
    if (env.end != ChildRun::End::exited || env.exitStatus != 0)
        return {};
    const std::string want = "HOME=" + paths::home().string() + "\n";
    if (("\n" + env.output).find("\n" + want) == std::string::npos)
        return {};
    return program;
}

bool relayAnswers() {
    return queryRelay(paths::relaySocket()).result == RelayAnswer::Result::snapshot;
}

bool waitForRelay(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (relayAnswers())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
}

// Starts `engine relay` in a session of its own, its streams on the null device, not our child once
// started (the intermediate process exits at once), so it outlives this run and the app's.
void startDetached(const EngineCommand &engine) {
    const auto words = engine.line("relay");
    std::vector<char *> argv;
    for (const auto &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t first = ::fork();
    if (first < 0)
        return;
    if (first == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

fs::path relayUnitFile() {
    return configHome() / "systemd/user/tessaron-relay.service";
}

fs::path relayAutostartFile() {
    return configHome() / "autostart/tessaron-relay.desktop";
}

std::string relayUnitText(const EngineCommand &engine) {
    return "[Unit]\n"
           "Description=Tessaron relay between AI agents and Figma\n"
           "\n"
           "[Service]\n"
           "ExecStart=" +
           commandLine(engine, false) +
           "\n"
           "Restart=on-failure\n"
           "RestartSec=2\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

std::string relayAutostartText(const EngineCommand &engine) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessaron relay\n"
           "Comment=Lets AI agents reach Figma through Tessaron\n"
           "Exec=" +
           commandLine(engine, true) +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

ServiceState relayServiceState(const EngineCommand &engine) {
    const std::string unit = fileText(relayUnitFile());
    const std::string entry = fileText(relayAutostartFile());
    if (unit == relayUnitText(engine) || entry == relayAutostartText(engine))
        return ServiceState::installed;
    return unit.empty() && entry.empty() && !fileExists(relayUnitFile()) && !fileExists(relayAutostartFile())
               ? ServiceState::missing
               : ServiceState::stale;
}

ServiceSetup installRelayService(const EngineCommand &engine) {
    ServiceSetup setup;
    removeStaleTemporaries(relayUnitFile());
    removeStaleTemporaries(relayAutostartFile());
    try {
        if (const fs::path program = usableSystemctl(); !program.empty()) {
            setup.systemd = true;
            const std::string want = relayUnitText(engine);
            const bool changed = fileText(relayUnitFile()) != want;
            if (changed) {
                fs::create_directories(relayUnitFile().parent_path());
                writeFileAtomically(relayUnitFile(), want);
                systemctl(program, {"daemon-reload"});
            }
            // The autostart entry of an earlier run without systemd would start a second one at login.
            std::error_code ec;
            fs::remove(relayAutostartFile(), ec);
            systemctl(program, {"enable", "tessaron-relay.service"});
            // A changed unit may name another engine: the running relay gives way to it. Otherwise a relay
            // that answers is left alone.
            if (changed)
                systemctl(program, {"restart", "tessaron-relay.service"});
            else if (!relayAnswers())
                systemctl(program, {"start", "tessaron-relay.service"});
        } else {
            const std::string want = relayAutostartText(engine);
            if (fileText(relayAutostartFile()) != want) {
                fs::create_directories(relayAutostartFile().parent_path());
                writeFileAtomically(relayAutostartFile(), want);
            }
            if (!relayAnswers())
                startDetached(engine);
        }
        setup.saved = true;
    } catch (const std::exception &) {
        // Not saved; a relay may still run.
    }
    setup.running = waitForRelay(5s);
    return setup;
}

} // namespace tessaron::engine
