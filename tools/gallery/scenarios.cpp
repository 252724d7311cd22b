#include "scenarios.h"

#include "support/report_builder.h"

namespace tessaron::gallery {

namespace {

using test::openFile;
using test::report;
using test::snapshotOf;
using test::step;

EngineReport withFile(EngineReport r, const char *file) {
    r.currentFile = file;
    r.openFiles = {openFile(file, false, 0)};
    return r;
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

    out.push_back(
        {"install-figma", snapshotOf(report({step("figma", StepState::todo)}), false, false, false)});
    out.push_back(
        {"connect-ai", snapshotOf(report({step("figma", StepState::ok), step("plugin", StepState::todo)}),
                                  false, false, false)});
    out.push_back({"add-to-figma", snapshotOf(pluginMissing(), false, false, false)});

    EngineReport failed = pluginMissing(StepState::fail);
    failed.steps[2].message = "Figma was busy and did not answer in time.";
    out.push_back({"add-to-figma-restart-failed", snapshotOf(failed, false, true, false)});
    out.push_back({"add-to-figma-first-open",
                   snapshotOf(pluginMissing(StepState::todo, "needs-figma-launch"), false, false, false)});
    out.push_back({"add-to-figma-first-open-running",
                   snapshotOf(pluginMissing(StepState::todo, "needs-figma-launch"), false, true, false)});

    Snapshot skippedAI = snapshotOf(report({step("figma", StepState::ok), step("plugin", StepState::todo)}),
                                    false, false, false);
    skippedAI.aiSkipped = true;
    out.push_back({"add-to-figma-ai-skipped", skippedAI});

    out.push_back({"allow-opening", snapshotOf(test::readyReport(), false, true, false)});
    out.push_back({"open-in-figma", snapshotOf(test::readyReport(), true, true, false)});
    out.push_back({"open-in-figma-figma-closed", snapshotOf(test::readyReport(), true, false, false)});

    Snapshot noPermission = snapshotOf(test::readyReport(), false, true, false);
    noPermission.accessSkipped = true;
    out.push_back({"open-in-figma-no-permission", noPermission});

    EngineReport outdated = test::readyReport();
    outdated.openFiles = {openFile("Poster", true)};
    out.push_back({"open-in-figma-outdated", snapshotOf(outdated, true, true, false)});
    return out;
}

std::vector<Scenario> doneScenarios() {
    std::vector<Scenario> out;
    EngineReport both = withFile(test::readyReport(), "Poster");
    both.loaded = {{"agent-claude", 1}, {"agent-codex", 0}};
    out.push_back({"done-with-file", snapshotOf(both, true, true, true)});

    Snapshot noFile = snapshotOf(test::readyReport(), false, true, true);
    noFile.accessSkipped = true;
    out.push_back({"done-without-file", noFile});

    Snapshot noAgent = snapshotOf(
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
    out.push_back({"ready", snapshotOf(working, true, true, true)});

    EngineReport unloaded = withFile(test::readyReport(), "Poster");
    unloaded.loaded = {{"agent-claude", 0}, {"agent-codex", 0}};
    out.push_back({"ready-connection-problem", snapshotOf(unloaded, true, true, true)});

    out.push_back({"needs-attention", snapshotOf(pluginMissing(), true, true, true)});
    out.push_back({"figma-closed", snapshotOf(test::readyReport(), true, false, true)});
    out.push_back({"no-report", Snapshot{}});
    return out;
}

} // namespace tessaron::gallery
