// In the Chinese interface no English sentence is left: only names that stay as written.
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "support/widget_probe.h"
#include "ui/checklist_row.h"
#include "ui/first_run_view.h"
#include "ui/popover_view.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::testing;
using test::report;
using test::step;

namespace {

// What may stay English in Chinese texts: product and program names, the file name of the made-up
// report, and Figma's own menu titles.
QString withoutNames(QString text) {
    for (const char *name : {"Claude Code", "Codex", "claude", "codex", "Tessaron", "Figma", "Plugins",
                             "Development", "Poster", "Linux", "AI"})
        text.remove(QString::fromUtf8(name));
    return text;
}

std::vector<Snapshot> states() {
    std::vector<Snapshot> out;
    out.push_back(Snapshot{});
    auto add = [&](EngineReport r, bool granted, bool running, bool seen, bool aiSkipped = false) {
        Snapshot s;
        s.report = std::move(r);
        s.accessGranted = granted;
        s.figmaRunning = running;
        s.pluginSeen = seen;
        s.aiSkipped = aiSkipped;
        out.push_back(s);
    };
    add(report({step("figma", StepState::todo)}), false, false, false);
    add(report({step("figma", StepState::ok), step("plugin", StepState::todo)}), false, false, false);
    add(report({step("figma", StepState::ok), step("plugin", StepState::fail, "Figma was busy.")}), false,
        true, false, true);
    add(report({step("figma", StepState::ok), step("agent-claude", StepState::ok),
                step("plugin", StepState::todo, {}, "needs-figma-launch")}),
        false, false, false);
    add(test::readyReport(), false, true, false);
    add(test::readyReport(), true, true, false);
    EngineReport done = test::readyReport();
    done.currentFile = "Poster";
    done.loaded = {{"agent-claude", 0}};
    add(done, true, true, true);
    add(report({step("figma", StepState::ok), step("plugin", StepState::ok)}), false, true, true, true);
    return out;
}

void expectChinese(const QWidget &view, const char *where, int index) {
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    QStringList texts = labelTexts(view) + buttonTexts(view);
    // What a screen reader says of each checklist row.
    for (const ChecklistRow *row : view.findChildren<ChecklistRow *>())
        texts << row->accessibleName() << row->accessibleDescription();
    for (const QString &text : texts)
        EXPECT_FALSE(english.match(withoutNames(text)).hasMatch())
            << where << " state " << index << ": " << text.toStdString();
}

} // namespace

TEST(LanguagesTest, EveryTextOfTheSetupWindowAndThePopoverSwitchesToChinese) {
    LangGuard guard(Lang::zh);
    int i = 0;
    for (const Snapshot &s : states()) {
        auto model = AppModel::preview(s);
        FirstRunView setup(*model);
        expectChinese(setup, "setup window", i);
        PopoverView popover(*model);
        expectChinese(popover, "popover", i);
        model->setShowAccessGuide(true);
        settle();
        expectChinese(popover, "access guide", i);
        ++i;
    }
}
