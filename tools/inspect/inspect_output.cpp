#include "inspect_output.h"

#include "core/flow.h"

namespace tessaron::inspect {

namespace {

using nlohmann::ordered_json;

template <class T> ordered_json orNull(const std::optional<T> &value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json reportJson(const std::optional<EngineReport> &report) {
    if (!report)
        return nullptr;
    ordered_json steps = ordered_json::array();
    for (const EngineStep &step : report->steps) {
        steps.push_back({{"id", step.id},
                         {"state", step.state.rawValue()},
                         {"rawState", step.rawState},
                         {"message", step.message},
                         {"fix", orNull(step.fix)}});
    }
    ordered_json openFiles = ordered_json::array();
    for (const OpenFile &file : report->openFiles) {
        openFiles.push_back({{"name", orNull(file.name)},
                             {"aiSessions", file.aiSessions},
                             {"outdated", file.outdated},
                             {"completedCalls", orNull(file.completedCalls)}});
    }
    ordered_json loaded = ordered_json::object();
    for (const auto &[id, count] : report->loaded)
        loaded[id] = count;
    return {{"steps", steps},
            {"currentFile", orNull(report->currentFile)},
            {"figmaRunning", orNull(report->figmaRunning)},
            {"openFiles", openFiles},
            {"loaded", loaded}};
}

ordered_json checklistJson(const Snapshot &snapshot) {
    ordered_json out = ordered_json::array();
    for (const Flow::ChecklistEntry &entry : Flow::checklist(snapshot))
        out.push_back({{"kind", entry.kind.rawValue()}, {"tick", Flow::caseName(entry.tick)}});
    return out;
}

ordered_json healthJson(const Snapshot &snapshot) {
    ordered_json out = ordered_json::array();
    for (const HealthItem &item : Flow::health(snapshot)) {
        out.push_back({{"kind", item.kind.rawValue()},
                       {"health", caseName(item.health)},
                       {"title", item.title},
                       {"detail", item.detail},
                       {"fix", item.fix ? ordered_json(caseName(*item.fix)) : ordered_json(nullptr)},
                       {"fixLabel", orNull(item.fixLabel)}});
    }
    return out;
}

ordered_json menuStatusJson(const Snapshot &snapshot) {
    const MenuStatus status = Flow::menuStatus(snapshot);
    return {{"case", status.caseName()},
            {"label", status.label()},
            {"symbol", status.symbol()},
            {"barSymbol", status.barSymbol()}};
}

ordered_json connectionJson(const Snapshot &snapshot) {
    ordered_json out = ordered_json::array();
    for (const ConnState &state : Flow::connection(snapshot)) {
        out.push_back({{"kind", state.kind.rawValue()},
                       {"tick", caseName(state.tick)},
                       {"title", state.title},
                       {"detail", state.detail}});
    }
    return out;
}

} // namespace

ordered_json describe(const Snapshot &snapshot) {
    const auto problem = Flow::firstConnectionProblem(snapshot);
    const std::optional<EngineReport> &report = snapshot.report;
    ordered_json out;
    out["report"] = reportJson(report);
    out["stage"] = Flow::stage(snapshot).telemetryName();
    out["checklist"] = checklistJson(snapshot);
    out["health"] = healthJson(snapshot);
    out["menuStatus"] = menuStatusJson(snapshot);
    out["connection"] = connectionJson(snapshot);
    out["firstConnectionProblem"] = problem ? ordered_json(problem->kind.rawValue()) : ordered_json(nullptr);
    out["outdatedNotice"] = report ? orNull(Flow::outdatedNotice(*report)) : ordered_json(nullptr);
    out["trySentence"] = Flow::trySentence(report ? report->currentFile : std::nullopt);
    out["needsQuietUpdate"] = Flow::needsQuietUpdate(snapshot);
    out["needsFigmaRestart"] = Flow::needsFigmaRestart(snapshot);
    out["needsFigmaFirstOpen"] = Flow::needsFigmaFirstOpen(snapshot);
    return out;
}

} // namespace tessaron::inspect
