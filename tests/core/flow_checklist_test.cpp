#include "core/flow_checklist.h"

#include <gtest/gtest.h>

#include "support/report_builder.h"

namespace tessaron {
namespace {

using test::readyReport;
using test::report;
using test::snapshotWith;
using test::step;
using S = StepState;
using T = Flow::Tick;

std::string ticks(const Snapshot &snapshot) {
    std::string out;
    for (const auto &entry : Flow::checklist(snapshot)) {
        if (!out.empty())
            out += ' ';
        out += std::string(entry.kind.rawValue()) + "=" + std::string(Flow::caseName(entry.tick));
    }
    return out;
}

TEST(ItemKind, RawValuesRoundTripExactly) {
    for (ItemKind kind : ItemKind::all)
        EXPECT_EQ(ItemKind::fromRaw(kind.rawValue()), kind);
    EXPECT_EQ(ItemKind::fromRaw("Figma"), std::nullopt);
    EXPECT_EQ(ItemKind::fromRaw(" ai"), std::nullopt);
    EXPECT_EQ(ItemKind::fromRaw(""), std::nullopt);
}

TEST(FlowChecklist, AlwaysFiveItemsInOrder) {
    const auto list = Flow::checklist(Snapshot{});
    ASSERT_EQ(list.size(), 5u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].kind, ItemKind::all[i]);
}

TEST(FlowChecklist, TicksFollowTheStage) {
    const EngineReport noAgent = report({step("figma", S::ok), step("plugin", S::ok)});
    auto change = [](Snapshot s, auto f) {
        f(s);
        return s;
    };
    const Snapshot ready = snapshotWith(readyReport());
    struct Case {
        const char *name;
        Snapshot snapshot;
        const char *expected;
    };
    const Case cases[] = {
        {"checking", Snapshot{}, "figma=waiting ai=waiting addon=waiting access=waiting open=waiting"},
        {"engine problem", change(Snapshot{}, [](Snapshot &s) { s.engineError = "x"; }),
         "figma=waiting ai=waiting addon=waiting access=waiting open=waiting"},
        {"install figma", snapshotWith(report({step("figma", S::fail)})),
         "figma=current ai=waiting addon=waiting access=waiting open=waiting"},
        {"connect ai", snapshotWith(noAgent),
         "figma=done ai=current addon=waiting access=waiting open=waiting"},
        {"add to figma with the agent skipped",
         change(snapshotWith(report({step("figma", S::ok)})), [](Snapshot &s) { s.aiSkipped = true; }),
         "figma=done ai=skipped addon=current access=waiting open=waiting"},
        {"add to figma with an agent",
         snapshotWith(report({step("agent-claude", S::todo), step("plugin", S::ok)})),
         "figma=done ai=done addon=current access=waiting open=waiting"},
        {"allow opening", change(ready, [](Snapshot &s) { s.accessGranted = false; }),
         "figma=done ai=done addon=done access=current open=waiting"},
        {"open in figma, access skipped",
         change(ready,
                [](Snapshot &s) { s.accessGranted = false, s.accessSkipped = true, s.pluginSeen = false; }),
         "figma=done ai=done addon=done access=skipped open=current"},
        {"open in figma, access granted", change(ready, [](Snapshot &s) { s.pluginSeen = false; }),
         "figma=done ai=done addon=done access=done open=current"},
        {"open in figma, granted and skipped",
         change(ready, [](Snapshot &s) { s.accessSkipped = true, s.pluginSeen = false; }),
         "figma=done ai=done addon=done access=done open=current"},
        {"done through open skipped",
         change(ready, [](Snapshot &s) { s.pluginSeen = false, s.openSkipped = true; }),
         "figma=done ai=done addon=done access=done open=skipped"},
        {"done with the plugin seen", ready, "figma=done ai=done addon=done access=done open=done"},
        {"done, access skipped",
         change(ready, [](Snapshot &s) { s.accessGranted = false, s.accessSkipped = true; }),
         "figma=done ai=done addon=done access=skipped open=done"},
        {"done, agent skipped and still missing",
         change(snapshotWith(noAgent), [](Snapshot &s) { s.aiSkipped = true; }),
         "figma=done ai=skipped addon=done access=done open=done"},
        {"done, agent skipped but detected later", change(ready, [](Snapshot &s) { s.aiSkipped = true; }),
         "figma=done ai=done addon=done access=done open=done"},
        {"install figma with the agent skipped: not yet at add to figma",
         change(snapshotWith(report({step("figma", S::todo)})), [](Snapshot &s) { s.aiSkipped = true; }),
         "figma=current ai=waiting addon=waiting access=waiting open=waiting"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ticks(c.snapshot), c.expected) << c.name;
}

TEST(FlowChecklist, AtMostOneCurrent) {
    Snapshot s = snapshotWith(readyReport());
    for (bool granted : {false, true})
        for (bool seen : {false, true}) {
            s.accessGranted = granted;
            s.pluginSeen = seen;
            const auto list = Flow::checklist(s);
            EXPECT_LE(std::count_if(list.begin(), list.end(), [](auto &e) { return e.tick == T::current; }),
                      1);
        }
}

} // namespace
} // namespace tessaron
