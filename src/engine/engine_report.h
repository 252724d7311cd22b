#pragma once

// The report `status` and `setup` print: the steps the app reads (ids and state words as the app maps
// them), whether Figma runs, the open files and the agents' live sessions. See the README's engine part.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::engine {

struct ReportStep {
    std::string id;
    std::string state; // "ok", "todo", "fail", "skip", "warn", or "needs-figma-launch" for "plugin"
    std::string message;
    std::string fix; // empty: none
};

struct ReportFile {
    std::string fileName;
    std::int64_t aiSessions = 0;
    std::int64_t completedCalls = 0;
    bool outdated = false;
};

struct EngineReport {
    std::vector<ReportStep> steps;
    bool figmaRunning = false;
    std::optional<std::string> currentFile;
    std::vector<ReportFile> openFiles;
    std::optional<std::int64_t> claudeLoaded; // live sessions per agent; absent when unknown
    std::optional<std::int64_t> codexLoaded;

    ReportStep *step(const std::string &id);
};

// The JSON document, pretty-printed, ending with a line feed.
std::string reportJson(const EngineReport &report);
// A short summary for people: one line per step, then the open files.
std::string reportText(const EngineReport &report);

} // namespace tessaron::engine
