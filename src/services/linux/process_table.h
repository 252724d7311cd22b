#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaron {

// One process of interest: its id, its parent and the executable it runs.
struct ProcessInfo {
    std::int64_t pid = 0;
    std::string executable;
};

// The processes of the machine as /proc lists them, renewed cheaply: a process is looked at when it first
// appears and again while it is young (a launcher that execs the real program changes its executable
// shortly after it starts); after that it is remembered until it is gone. A directory entry's inode
// changes when a process id is reused, so a reused id counts as a new process.
class ProcessTable {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Decides whether an executable (as /proc/<pid>/exe names it, " (deleted)" removed) is of interest.
    using Matcher = std::function<bool(const std::string &executable)>;

    // How long a process is looked at again on every renewal after it was first seen.
    static constexpr std::chrono::seconds youngFor{30};

    explicit ProcessTable(std::string procRoot = "/proc", Clock clock = {});

    // The processes whose executable the matcher accepts. `matcherKey` names the matcher: a different
    // key forgets what was learnt under the previous one.
    std::vector<ProcessInfo> matching(const std::string &matcherKey, const Matcher &matches);

    // Every process looked at afresh, nothing remembered: what each renewal cost before the table.
    static std::vector<ProcessInfo> fullScan(const std::string &procRoot, const Matcher &matches);

    // The executable of a process, " (deleted)" removed; empty when it is not ours to see.
    static std::string executableOf(const std::string &procRoot, std::int64_t pid);
    // The parent's id, 0 when unknown.
    static std::int64_t parentOf(const std::string &procRoot, std::int64_t pid);

  private:
    struct Seen {
        std::uint64_t inode = 0;
        std::chrono::steady_clock::time_point firstSeen;
        bool matches = false;
        std::string executable;
        std::uint64_t generation = 0;
    };

    std::string root_;
    Clock clock_;
    std::string matcherKey_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::int64_t, Seen> seen_;
};

} // namespace tessaron
