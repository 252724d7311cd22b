#include "scenarios.h"

#include "support/report_builder.h"

namespace tessaron::gallery {

namespace {

using test::openFile;
using test::report;
using test::step;

EngineReport withFile(EngineReport r, const char *file) {
    r.currentFile = file;
    r.openFiles = {openFile(file, false, 0)};
    return r;
}

Snapshot facts(std::optional<EngineReport> r, bool granted, bool running, bool seen) {
    Snapshot s;
    s.report = std::move(r);
    s.accessGranted = granted;
    s.figmaRunning = running;
    s.pluginSeen = seen;
    return s;
}

EngineReport pluginMissing(StepState plugin = StepState::todo, std::string raw = {}) {
    return report({step("figma", StepState::ok), step("agent-claude", StepState::ok),
                   step("plugin", plugin, {}, std::move(raw)), step("runtime", StepState::ok)});
}

} // namespace

std::vector<Scenario> setupScenarios() {
    std::vector<Scenario> out;
    out.push_back({"checking", Snapshot{}});
    Snapshot broken;
    broken.engineError = "Tessaron's helper program did not start. Reinstalling Tessaron usually fixes this.";
    out.push_back({"engine-problem", broken});

    out.push_back({"install-figma", facts(report({step("figma", StepState::todo)}), false, false, false)});
    out.push_back(
        {"connect-ai", facts(report({step("figma", StepState::ok), step("plugin", StepState::todo)}), false,
                             false, false)});
    out.push_back({"add-to-figma", facts(pluginMissing(), false, false, false)});

    EngineReport failed = pluginMissing(StepState::fail);
    failed.steps[2].message = "Figma was busy and did not answer in time.";
    out.push_back({"add-to-figma-restart-failed", facts(failed, false, true, false)});
    out.push_back({"add-to-figma-first-open",
                   facts(pluginMissing(StepState::todo, "needs-figma-launch"), false, false, false)});
    out.push_back({"add-to-figma-first-open-running",
                   facts(pluginMissing(StepState::todo, "needs-figma-launch"), false, true, false)});

    Snapshot skippedAI =
        facts(report({step("figma", StepState::ok), step("plugin", StepState::todo)}), false, false, false);
    skippedAI.aiSkipped = true;
    out.push_back({"add-to-figma-ai-skipped", skippedAI});

    out.push_back({"allow-opening", facts(test::readyReport(), false, true, false)});
    out.push_back({"open-in-figma", facts(test::readyReport(), true, true, false)});
    out.push_back({"open-in-figma-figma-closed", facts(test::readyReport(), true, false, false)});

    Snapshot noPermission = facts(test::readyReport(), false, true, false);
    noPermission.accessSkipped = true;
    out.push_back({"open-in-figma-no-permission", noPermission});

    EngineReport outdated = test::readyReport();
    outdated.openFiles = {openFile("Poster", true)};
    out.push_back({"open-in-figma-outdated", facts(outdated, true, true, false)});
    return out;
}

std::vector<Scenario> doneScenarios() {
    std::vector<Scenario> out;
    EngineReport both = withFile(test::readyReport(), "Poster");
    both.loaded = {{"agent-claude", 1}, {"agent-codex", 0}};
    out.push_back({"done-with-file", facts(both, true, true, true)});

    Snapshot noFile = facts(test::readyReport(), false, true, true);
    noFile.accessSkipped = true;
    out.push_back({"done-without-file", noFile});

    Snapshot noAgent = facts(
        report({step("figma", StepState::ok), step("plugin", StepState::ok), step("runtime", StepState::ok)}),
        true, true, true);
    noAgent.aiSkipped = true;
    out.push_back({"done-agent-not-found", noAgent});

    Snapshot everything = noAgent;
    everything.accessGranted = false;
    everything.accessSkipped = true;
    everything.report->openFiles = {openFile("Old board", true)};
    out.push_back({"done-all-help", everything});
    return out;
}

std::vector<Scenario> popoverScenarios() {
    std::vector<Scenario> out;
    EngineReport working = withFile(test::readyReport(), "Poster");
    working.loaded = {{"agent-claude", 2}, {"agent-codex", 1}};
    working.openFiles[0].completedCalls = 3;
    out.push_back({"ready", facts(working, true, true, true)});

    EngineReport unloaded = withFile(test::readyReport(), "Poster");
    unloaded.loaded = {{"agent-claude", 0}, {"agent-codex", 0}};
    out.push_back({"ready-connection-problem", facts(unloaded, true, true, true)});

    out.push_back({"needs-attention", facts(pluginMissing(), true, true, true)});
    out.push_back({"figma-closed", facts(test::readyReport(), true, false, true)});
    out.push_back({"no-report", Snapshot{}});
    return out;
}

} // namespace tessaron::gallery
