// sim-engine: a stand-in for the command-line engine. See the README section "The stand-in engine".
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim_state.h"

namespace {

using nlohmann::json;

int usage() {
    std::cerr << "usage: sim-engine status --json | setup --json [--restart-figma] | doctor | open-plugin\n"
                 "       sim-engine scenario NAME     ("
              << sim::scenarioNames()
              << ")\n"
                 "       sim-engine set /json/pointer VALUE   (e.g. set /figma/running true)\n"
                 "state file: $TESSARON_SIM_STATE, else ~/.tessaron/sim-state.json\n";
    return 64;
}

template <typename T> T knob(const json &state, const char *name, T fallback) {
    const auto at = json::json_pointer(std::string("/knobs/") + name);
    try {
        return state.contains(at) ? state.at(at).get<T>() : fallback;
    } catch (const json::exception &) {
        return fallback;
    }
}

// Prints a report the way the knobs say: after a delay, behind extra text, or not at all.
int answer(const json &state) {
    const double delay = knob(state, "delaySeconds", 0.0);
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    std::cerr << "sim-engine: answering from " << sim::stateFile().string() << "\n";
    std::cout << knob(state, "prefix", std::string());
    if (knob(state, "noJson", false))
        std::cout << "nothing to report\n";
    else
        std::cout << sim::report(state).dump(2) << "\n";
    std::cout.flush();
    return knob(state, "exitStatus", 0);
}

std::string socketPath() {
    if (const char *path = std::getenv("TESSARON_SOCKET"); path && *path)
        return path;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.tessaron/app.sock";
}

// Asks the app to open the plugin, as the engine does: one request line, one reply line.
int openPlugin() {
    const std::string path = socketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || path.size() >= sizeof addr.sun_path) {
        std::cerr << "sim-engine: cannot use socket " << path << "\n";
        return 2;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::cerr << "sim-engine: cannot connect to " << path << ": " << std::strerror(errno) << "\n";
        ::close(fd);
        return 2;
    }
    const timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string request = "{\"cmd\":\"open-plugin\"}\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return 1;
    }
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fd);
    std::cout << line << "\n";
    const json reply = json::parse(line, nullptr, false);
    return reply.is_object() && reply.value("ok", false) == true ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const auto file = sim::stateFile();
    const std::string &command = args[0];
    try {
        json state = sim::load(file);
        if (command == "status" && args.size() == 2 && args[1] == "--json") {
            // Figma running now means it has been opened once, which is what the plugin step waits for.
            if (state.value("/figma/running"_json_pointer, false) &&
                !state.value("/figma/launchedOnce"_json_pointer, true)) {
                state["figma"]["launchedOnce"] = true;
                sim::save(state, file);
            }
            return answer(state);
        }
        if (command == "setup" && args.size() >= 2 && args[1] == "--json" &&
            (args.size() == 2 || (args.size() == 3 && args[2] == "--restart-figma"))) {
            sim::runSetup(state, args.size() == 3);
            sim::save(state, file);
            return answer(state);
        }
        if (command == "doctor" && args.size() == 1) {
            std::cout << sim::doctor(state, file);
            std::cout.flush();
            std::cerr << "warning: this is the stand-in engine\n";
            return knob(state, "exitStatus", 0);
        }
        if (command == "open-plugin" && args.size() == 1)
            return openPlugin();
        if (command == "scenario" && args.size() == 2) {
            auto fresh = sim::scenario(args[1]);
            if (!fresh) {
                std::cerr << "sim-engine: unknown scenario " << args[1] << " (" << sim::scenarioNames()
                          << ")\n";
                return 64;
            }
            sim::save(*fresh, file);
            return 0;
        }
        if (command == "set" && args.size() == 3) {
            json value = json::parse(args[2], nullptr, false);
            if (value.is_discarded())
                value = args[2];
            state[json::json_pointer(args[1])] = value;
            sim::save(state, file);
            return 0;
        }
    } catch (const std::exception &e) {
        std::cerr << "sim-engine: " << e.what() << "\n";
        return 70;
    }
    return usage();
}
