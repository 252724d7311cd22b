#include "engine/engine_report.h"

#include "version.h"
#include <nlohmann/json.hpp>

namespace tessaron::engine {

ReportStep *EngineReport::step(const std::string &id) {
    for (auto &s : steps)
        if (s.id == id)
            return &s;
    return nullptr;
}

std::string reportJson(const EngineReport &report) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const auto &s : report.steps) {
        nlohmann::ordered_json step = {{"id", s.id}, {"state", s.state}, {"message", s.message}};
        if (!s.fix.empty())
            step["fix"] = s.fix;
        steps.push_back(std::move(step));
    }
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto &f : report.openFiles)
        files.push_back({{"fileName", f.fileName},
                         {"aiSessions", f.aiSessions},
                         {"completedCalls", f.completedCalls},
                         {"outdated", f.outdated}});
    nlohmann::ordered_json out = {
        {"version", TESSARON_VERSION}, {"steps", std::move(steps)}, {"figmaRunning", report.figmaRunning}};
    if (report.currentFile)
        out["currentFile"] = *report.currentFile;
    out["openFiles"] = std::move(files);
    if (report.claudeLoaded)
        out["claude"] = {{"loaded", *report.claudeLoaded}};
    if (report.codexLoaded)
        out["codex"] = {{"loaded", *report.codexLoaded}};
    // Invalid UTF-8 in a file name (it comes from a document) is replaced, never a reason to fail.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string reportText(const EngineReport &report) {
    std::string text;
    for (const auto &s : report.steps) {
        text += s.id + ": " + s.state;
        if (!s.message.empty())
            text += " - " + s.message;
        if (!s.fix.empty() && s.state != "ok")
            text += " (" + s.fix + ")";
        text += "\n";
    }
    text += std::string("Figma: ") + (report.figmaRunning ? "running" : "not running") + "\n";
    for (const auto &f : report.openFiles) {
        text += "open file: " + f.fileName + (f.outdated ? " (outdated)" : "") + ", " +
                std::to_string(f.aiSessions) + " AI session(s), " + std::to_string(f.completedCalls) +
                " call(s)" + (report.currentFile && *report.currentFile == f.fileName ? ", current" : "") +
                "\n";
    }
    if (report.claudeLoaded)
        text += "Claude Code sessions: " + std::to_string(*report.claudeLoaded) + "\n";
    if (report.codexLoaded)
        text += "Codex sessions: " + std::to_string(*report.codexLoaded) + "\n";
    return text;
}

} // namespace tessaron::engine
