#include "core/flow_stage.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace tessaron::Flow {

namespace {

constexpr std::string_view manualAgent = "agent-manual";

bool isDetected(const EngineStep &step) {
    return step.id != manualAgent && step.state != StepState::skip;
}

bool stepIn(const EngineReport &report, std::string_view id, std::initializer_list<StepState::Value> states) {
    const auto step = report.step(id);
    return step && std::find(states.begin(), states.end(), StepState::Value(step->state)) != states.end();
}

bool isBackground(std::string_view id) {
    return id == "runtime" || id == "relay" || id == "node" || id == "platform";
}

} // namespace

std::optional<std::string> agentDisplayName(std::string_view stepId) {
    if (stepId == "agent-claude")
        return "Claude Code";
    if (stepId == "agent-codex")
        return "Codex";
    return std::nullopt;
}

std::vector<std::string> displayNames(const std::vector<EngineStep> &steps) {
    std::vector<std::string> names;
    for (const auto &step : steps) {
        if (auto name = agentDisplayName(step.id))
            names.push_back(std::move(*name));
    }
    return names;
}

bool figmaInstalled(const EngineReport &report) {
    return !stepIn(report, "figma", {StepState::todo, StepState::fail});
}

std::vector<EngineStep> detectedAgents(const EngineReport &report) {
    std::vector<EngineStep> out;
    for (auto &step : report.stepsWithPrefix("agent-")) {
        if (isDetected(step))
            out.push_back(std::move(step));
    }
    return out;
}

bool aiDetected(const EngineReport &report) {
    return !detectedAgents(report).empty();
}

bool anyAIConnected(const EngineReport &report) {
    const auto agents = detectedAgents(report);
    return std::any_of(agents.begin(), agents.end(),
                       [](const EngineStep &s) { return s.state == StepState::ok; });
}

bool aiConnected(const EngineReport &report) {
    const auto agents = detectedAgents(report);
    return !agents.empty() && std::all_of(agents.begin(), agents.end(),
                                          [](const EngineStep &s) { return s.state == StepState::ok; });
}

std::vector<std::string> aiNames(const EngineReport &report) {
    auto agents = report.stepsWithPrefix("agent-");
    std::erase_if(agents, [](const EngineStep &s) { return s.state == StepState::skip; });
    return displayNames(agents);
}

std::vector<std::string> connectedAINames(const EngineReport &report) {
    auto agents = report.stepsWithPrefix("agent-");
    std::erase_if(agents, [](const EngineStep &s) { return s.state != StepState::ok; });
    return displayNames(agents);
}

std::vector<EngineStep> configuredAgents(const EngineReport &report) {
    auto agents = report.stepsWithPrefix("agent-");
    std::erase_if(agents, [](const EngineStep &s) {
        return s.state != StepState::ok || (s.id != "agent-claude" && s.id != "agent-codex");
    });
    return agents;
}

bool addonReady(const EngineReport &report) {
    return stepIn(report, "plugin", {StepState::ok});
}

std::vector<EngineStep> backgroundSteps(const EngineReport &report) {
    std::vector<EngineStep> out;
    std::copy_if(report.steps.begin(), report.steps.end(), std::back_inserter(out),
                 [](const EngineStep &s) { return isBackground(s.id); });
    return out;
}

bool backgroundReady(const EngineReport &report) {
    return std::all_of(report.steps.begin(), report.steps.end(), [](const EngineStep &s) {
        return !isBackground(s.id) || s.state == StepState::ok || s.state == StepState::skip;
    });
}

bool pluginOpen(const EngineReport &report) {
    return report.currentFile.has_value() || std::any_of(report.openFiles.begin(), report.openFiles.end(),
                                                         [](const OpenFile &f) { return !f.outdated; });
}

SetupStage stage(const Snapshot &snapshot) {
    if (!snapshot.report)
        return snapshot.engineError ? SetupStage::engineProblem : SetupStage::checking;
    const EngineReport &report = *snapshot.report;
    if (!figmaInstalled(report))
        return SetupStage::installFigma;
    const bool detected = aiDetected(report);
    if (!detected && !snapshot.aiSkipped)
        return SetupStage::connectAI;
    if (!addonReady(report))
        return SetupStage::addToFigma;
    if (detected && !anyAIConnected(report))
        return SetupStage::addToFigma;
    if (!backgroundReady(report))
        return SetupStage::addToFigma;
    if (!snapshot.accessGranted && !snapshot.accessSkipped)
        return SetupStage::allowOpening;
    if (!snapshot.pluginSeen && !snapshot.openSkipped)
        return SetupStage::openInFigma;
    return SetupStage::done;
}

bool isSetUp(const Snapshot &snapshot) {
    return stage(snapshot) == SetupStage::done;
}

bool accessOK(const Snapshot &snapshot) {
    return snapshot.accessGranted;
}

bool needsFigmaFirstOpen(const Snapshot &snapshot) {
    if (!snapshot.report)
        return false;
    const auto plugin = snapshot.report->step("plugin");
    return plugin && plugin->rawState == "needs-figma-launch";
}

bool needsFigmaRestart(const Snapshot &snapshot) {
    return snapshot.figmaRunning && snapshot.report && !addonReady(*snapshot.report) &&
           !needsFigmaFirstOpen(snapshot);
}

bool needsQuietUpdate(const Snapshot &snapshot) {
    if (!snapshot.report)
        return false;
    const EngineReport &report = *snapshot.report;
    if (!stepIn(report, "runtime", {StepState::todo}) || !addonReady(report))
        return false;
    // Here "agent-manual" counts like any other agent.
    const auto agents = report.stepsWithPrefix("agent-");
    if (std::none_of(agents.begin(), agents.end(),
                     [](const EngineStep &s) { return s.state == StepState::ok; }))
        return false;
    return std::all_of(report.steps.begin(), report.steps.end(), [](const EngineStep &s) {
        return s.state == StepState::ok || s.id == "runtime" || s.id == "relay" || s.id == "skill";
    });
}

bool aiSearchGaveUp(std::optional<Timestamp> since, Timestamp now) {
    return since.has_value() && now - *since >= aiSearchPatience;
}

} // namespace tessaron::Flow
