#pragma once

// Looks at processes through /proc: whether one still runs, and the memory of this process.

#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaron::testing {

// True while the process exists and has not ended (a zombie has ended).
inline bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The process ids listed one per line in `file` (scripts append "$$" or "$!" to it).
inline std::vector<pid_t> pidsIn(const std::string &file) {
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (long pid; in >> pid;)
        pids.push_back(pid_t(pid));
    return pids;
}

// A figure in kilobytes from /proc/self/status, such as "VmRSS" or "VmHWM" (the peak).
inline long selfStatusKb(const std::string &field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            long kb = 0;
            value >> kb;
            return kb;
        }
    }
    return -1;
}

} // namespace tessaron::testing
