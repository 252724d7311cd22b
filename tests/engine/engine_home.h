#pragma once

// A throw-away home for running the built engine as a process: HOME, the XDG folders and CODEX_HOME
// inside it, a PATH of its own (a bin/ folder for stand-in programs, then the system's), and helpers to
// run the engine and the inspect tool. Relays a test started (they run detached) are stopped by process
// id when the home goes.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaron::testing {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

inline std::string ctestFolder(const char *variable) {
    const char *value = std::getenv(variable);
    return value ? value : "";
}

inline fs::path binaryDir() {
    return ctestFolder("TESSARON_BINARY_DIR");
}
inline fs::path sourceDir() {
    return ctestFolder("TESSARON_SOURCE_DIR");
}
inline fs::path enginePath() {
    return binaryDir() / "lib/tessaron/bin/tessaron";
}

inline std::string readAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path &file, const std::string &content, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(file, mode);
}

// Runs `argv` with exactly `env`, standard input from `input`; stops it with SIGKILL at `timeout`.
// `killAfter` > 0 kills it on purpose after that long. `uid` >= 0 runs it as that user (needs root).
inline ProcessRun runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                             const std::string &input = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(120),
                             std::chrono::microseconds killAfter = std::chrono::microseconds(0), int uid = -1,
                             const fs::path &cwd = {}) {
    ProcessRun run;
    char inTemplate[] = "/tmp/engine-in-XXXXXX";
    const int inFd = ::mkstemp(inTemplate);
    ::unlink(inTemplate);
    [[maybe_unused]] auto written = ::write(inFd, input.data(), input.size());
    ::lseek(inFd, 0, SEEK_SET);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    std::vector<char *> args, envp;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inFd, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(inFd);
    ::close(out[1]);
    ::close(err[1]);
    const auto start = std::chrono::steady_clock::now();
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!killed && ((killAfter.count() > 0 && elapsed >= killAfter) || elapsed >= timeout)) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (killed && elapsed >= timeout + std::chrono::seconds(5))
            break; // something the child left behind holds the pipes
        const int n = ::poll(fds, 2, killAfter.count() > 0 && !killed ? 0 : 50);
        if (n <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? run.out : run.err).append(buffer, std::size_t(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class EngineHome {
  public:
    EngineHome() {
        char dir[] = "/tmp/tessaron-engine-test-XXXXXX";
        root = ::mkdtemp(dir);
        home = root / "home";
        bin = root / "bin";
        fs::create_directories(home);
        fs::create_directories(bin);
        fs::create_directories(root / "system-data");
        // Ports of its own, so relays of tests running at the same time do not meet.
        const int base = 41000 + int(::getpid() % 4000) * 3;
        ports = std::to_string(base) + "," + std::to_string(base + 1) + "," + std::to_string(base + 2);
    }
    ~EngineHome() {
        stopRelays();
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    EngineHome(const EngineHome &) = delete;
    EngineHome &operator=(const EngineHome &) = delete;

    fs::path root, home, bin;
    std::string ports;
    std::vector<std::string> extraPath; // folders before bin/ on PATH

    fs::path dataDir() const { return home / ".tessaron"; }
    fs::path configHome() const { return home / ".config"; }
    fs::path dataHome() const { return home / ".local/share"; }
    fs::path codexHome() const { return home / ".codex"; }

    std::vector<std::string> environment() const {
        std::string path;
        for (const auto &p : extraPath)
            path += p + ":";
        path += bin.string() + ":/usr/local/bin:/usr/bin:/bin";
        return {"HOME=" + home.string(),
                "USER=tester",
                "PATH=" + path,
                "XDG_CONFIG_HOME=" + configHome().string(),
                "XDG_DATA_HOME=" + dataHome().string(),
                "XDG_DATA_DIRS=" + (root / "system-data").string(),
                "XDG_STATE_HOME=" + (home / ".local/state").string(),
                "XDG_CACHE_HOME=" + (home / ".cache").string(),
                "CODEX_HOME=" + codexHome().string(),
                "TESSARON_RELAY_PORTS=" + ports,
                "LANG=C.UTF-8"};
    }

    ProcessRun engine(const std::vector<std::string> &args, int uid = -1) const {
        std::vector<std::string> argv{enginePath().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, environment(), {}, std::chrono::seconds(120), {}, uid, home);
    }

    // What the app makes of `engineOutput`, through tools/inspect.
    ProcessRun inspect(const std::string &engineOutput, const std::vector<std::string> &flags = {}) const {
        std::vector<std::string> argv{(binaryDir() / "tools/inspect/inspect").string()};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.push_back("-");
        return runProcess(argv, environment(), engineOutput);
    }

    // A Linux Figma client's desktop entry; `startedOnce` makes its profile folder.
    void installFigma(bool startedOnce) const {
        writeFile(dataHome() / "applications/figma-linux.desktop",
                  "[Desktop Entry]\nType=Application\nName=Figma\nExec=/bin/true %U\n");
        if (startedOnce)
            fs::create_directories(configHome() / "figma-linux");
    }

    // A stand-in agent program on PATH. Its `mcp add … -- CMD ARGS…` records the entry the way the real
    // agent does (for claude: ~/.claude.json; for codex: config.toml); `mcp remove` forgets it.
    void fakeAgent(const std::string &name) const {
        const bool claude = name == "claude";
        const std::string file =
            claude ? (home / ".claude.json").string() : (codexHome() / "config.toml").string();
        std::string script = "#!/bin/sh\n"
                             "[ \"$1\" = mcp ] || exit 0\n"
                             "case \"$2\" in\n"
                             "remove) rm -f '" +
                             file +
                             "'; exit 0;;\n"
                             "add) ;;\n"
                             "*) exit 0;;\n"
                             "esac\n"
                             "while [ \"$1\" != -- ]; do shift; done; shift\n"
                             "cmd=$1; shift\n"
                             "args=''; for a in \"$@\"; do args=\"$args${args:+,}\\\"$a\\\"\"; done\n";
        script += claude ? "printf "
                           "'{\"mcpServers\":{\"tessaron\":{\"type\":\"stdio\",\"command\":\"%s\",\"args\":[%"
                           "s]}}}\\n' "
                           "\"$cmd\" \"$args\" > '" +
                               file + "'\n"
                         : "mkdir -p '" + codexHome().string() +
                               "'\nprintf '[mcp_servers.tessaron]\\ncommand = \"%s\"\\nargs = [%s]\\n' "
                               "\"$cmd\" \"$args\" > '" +
                               file + "'\n";
        writeFile(bin / name, script, fs::perms(0755));
    }

    // Stops every relay running for this home (found by its HOME in /proc/<pid>/environ), by process id.
    void stopRelays() const {
        const std::string marker = "HOME=" + home.string();
        for (int round = 0; round < 50; ++round) {
            std::vector<pid_t> found;
            if (DIR *proc = ::opendir("/proc")) {
                while (const dirent *e = ::readdir(proc)) {
                    const pid_t pid = std::atoi(e->d_name);
                    if (pid <= 0 || pid == ::getpid())
                        continue;
                    const std::string environ = readAll(fs::path("/proc") / e->d_name / "environ");
                    const std::string cmdline = readAll(fs::path("/proc") / e->d_name / "cmdline");
                    if (cmdline.find("relay") == std::string::npos)
                        continue;
                    std::istringstream vars(environ);
                    for (std::string var; std::getline(vars, var, '\0');)
                        if (var == marker)
                            found.push_back(pid);
                }
                ::closedir(proc);
            }
            if (found.empty())
                return;
            for (const pid_t pid : found)
                ::kill(pid, round < 20 ? SIGTERM : SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

} // namespace tessaron::testing
