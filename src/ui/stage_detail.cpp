#include "ui/stage_detail.h"

#include "core/flow.h"
#include "model/app_model.h"
#include "ui/button.h"
#include "ui/guides.h"
#include "ui/label.h"
#include "ui/symbol_label.h"
#include "ui/text.h"
#include "ui/text_button.h"
#include "ui/waiting.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaron {

namespace {

QLabel *paragraph(const QString &text, Theme::Tint tint = Theme::Tint::primary) {
    return makeLabel(text, Theme::TextStyle::callout, tint, {.wraps = true});
}

Button *mainButton(const QString &text) {
    return new Button(text, Button::Look::prominent, Button::Size::large);
}

QHBoxLayout *buttonRow(int spacing) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

void add(QHBoxLayout *row, QWidget *w) {
    row->addWidget(w, 0, Qt::AlignVCenter);
}

} // namespace

StageDetail::StageDetail(ItemKind kind, AppModel &model, QWidget *parent)
    : ModelView(model, parent), kind_(kind) {
    setObjectName(QStringLiteral("detail-") + qstr(kind.rawValue()));
    observe();
}

StageDetail::Look StageDetail::currentLook() const {
    const Snapshot &s = model().snapshot();
    Look look;
    look.lang = L10n::lang();
    look.busy = model().busy();
    look.figmaRunning = s.figmaRunning;
    look.accessGranted = s.accessGranted;
    look.notice = model().notice();
    if (kind_ == ItemKind::open && model().figmaRestartAdvised())
        look.restartAdvice = model().restartAdvice();
    if (kind_ == ItemKind::addon) {
        look.firstOpen = Flow::needsFigmaFirstOpen(s);
        look.restart = Flow::needsFigmaRestart(s);
        if (s.report) {
            for (const EngineStep &step : s.report->steps) {
                if (step.state != StepState::fail)
                    continue;
                const auto shown = PlainEnglish::safe(step.message);
                look.failure =
                    shown ? qstr(*shown)
                          : pick("Something got in the way last time. Trying again usually fixes it.",
                                 "上次被打断了。再试一次通常就能解决。");
                break;
            }
        }
    }
    if (kind_ == ItemKind::open && s.report) {
        if (const auto notice = Flow::outdatedNotice(*s.report))
            look.outdated = qstr(*notice);
    }
    return look;
}

void StageDetail::sync() {
    if (differs(look_, currentLook()))
        setBody(build(*look_));
}

QWidget *StageDetail::build(const Look &look) {
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    switch (kind_) {
    case ItemKind::figma:
        buildFigma(column);
        break;
    case ItemKind::ai:
        buildAI(column);
        break;
    case ItemKind::addon:
        buildAddon(column, look);
        break;
    case ItemKind::access:
        buildAccess(column);
        break;
    case ItemKind::open:
        buildOpen(column, look);
        break;
    }
    return panel;
}

void StageDetail::buildFigma(QVBoxLayout *column) {
    column->addWidget(
        paragraph(pick("Tessaron works with the Figma app for Linux. It isn't on this computer yet.",
                       "Tessaron 需要 Linux 版 Figma 应用，这台电脑上还没有安装。")));
    auto *row = buttonRow(10);
    auto *get = mainButton(pick("Get Figma", "下载 Figma"));
    connect(get, &QPushButton::clicked, this, [this] { model().openWebPage(WebPage::figmaDownload); });
    add(row, get);
    add(row, new Waiting(pick("Looking for Figma", "正在查找 Figma")));
    row->addStretch(1);
    column->addLayout(row);
}

void StageDetail::buildAI(QVBoxLayout *column) {
    column->addWidget(paragraph(
        pick("Tessaron lets Claude Code or Codex edit your Figma files. Neither is on this computer yet.",
             "Tessaron 让 Claude Code 或 Codex 编辑你的 Figma 文件。这台电脑上两者都还没有安装。")));
    auto *pages = buttonRow(10);
    auto *claude = mainButton(pick("Get Claude Code", "获取 Claude Code"));
    connect(claude, &QPushButton::clicked, this, [this] { model().openWebPage(WebPage::claudeCode); });
    auto *codex = new Button(pick("Get Codex", "获取 Codex"), Button::Look::standard, Button::Size::large);
    connect(codex, &QPushButton::clicked, this, [this] { model().openWebPage(WebPage::codex); });
    add(pages, claude);
    add(pages, codex);
    pages->addStretch(1);
    column->addLayout(pages);

    auto *waiting = buttonRow(10);
    add(waiting, new Waiting(pick("Looking for your AI", "正在查找你的 AI")));
    auto *choose =
        new Button(pick("Already installed? Choose it…", "已经安装？手动选择…"), Button::Look::link);
    connect(choose, &QPushButton::clicked, this, [this] { model().chooseAI(); });
    auto *skip = new Button(pick("Skip for now", "先跳过"), Button::Look::link);
    connect(skip, &QPushButton::clicked, this, [this] { model().continueWithoutAI(); });
    add(waiting, choose);
    add(waiting, skip);
    waiting->addStretch(1);
    column->addLayout(waiting);
}

void StageDetail::buildAddon(QVBoxLayout *column, const Look &look) {
    if (look.firstOpen) {
        column->addWidget(
            paragraph(look.figmaRunning
                          ? pick("Figma is opening for the first time. This step continues once it is ready.",
                                 "Figma 正在第一次打开。打开完成后会继续这一步。")
                          : pick("Figma has to open once before Tessaron can be added to it.",
                                 "需要先打开一次 Figma，才能把 Tessaron 添加进去。")));
        auto *row = buttonRow(10);
        if (!look.figmaRunning) {
            auto *open = mainButton(pick("Open Figma", "打开 Figma"));
            connect(open, &QPushButton::clicked, this, [this] { model().launchFigma(); });
            add(row, open);
        }
        add(row, new Waiting(look.figmaRunning ? pick("Waiting for Figma", "等待 Figma")
                                               : pick("Waiting for you", "等待你操作")));
        row->addStretch(1);
        column->addLayout(row);
        return;
    }
    column->addWidget(paragraph(look.restart
                                    ? pick("Figma has to restart once to pick this up. Your work is saved "
                                           "automatically, so nothing is lost.",
                                           "Figma 需要重启一次才能生效。你的工作会自动保存，不会丢失。")
                                    : pick("This adds Tessaron to Figma so your AI can use it.",
                                           "这一步会把 Tessaron 添加到 Figma，让你的 AI 可以使用。")));
    if (look.failure) {
        auto *failure = paragraph(*look.failure, Theme::Tint::orange);
        failure->setObjectName(QStringLiteral("failure"));
        column->addWidget(failure);
    }
    auto *row = buttonRow(10);
    auto *addButton = mainButton(look.restart ? pick("Add and restart Figma", "添加并重启 Figma")
                                              : pick("Add to Figma", "添加到 Figma"));
    addButton->setEnabled(!look.busy);
    connect(addButton, &QPushButton::clicked, this, [this] { model().runSetup(false); });
    add(row, addButton);
    if (look.busy)
        add(row, new Waiting(look.restart ? pick("Adding. Figma will close and reopen.",
                                                 "正在添加。Figma 会关闭后重新打开。")
                                          : pick("Adding", "正在添加")));
    row->addStretch(1);
    column->addLayout(row);
}

void StageDetail::buildAccess(QVBoxLayout *column) {
    column->addWidget(paragraph(
        pick("To open Tessaron for you, your desktop's accessibility switch must be on so it can click "
             "Figma's menu. Nothing else is touched.",
             "为了替你打开 Tessaron，需要打开桌面的辅助功能开关，让它可以点击 Figma 的菜单。"
             "不会操作其他任何内容。")));
    column->addWidget(new AccessGuideView);
    auto *row = buttonRow(14);
    auto *settings = mainButton(pick("Open Accessibility Settings", "打开辅助功能设置"));
    connect(settings, &QPushButton::clicked, this, [this] { model().requestAccess(); });
    add(row, settings);
    add(row, new TextButton(pick("Skip for now", "暂时跳过"), [this] { model().skipAccess(); }));
    row->addStretch(1);
    add(row, new Waiting(pick("Waiting for you", "等待你操作")));
    column->addLayout(row);
}

void StageDetail::buildOpen(QVBoxLayout *column, const Look &look) {
    column->addWidget(
        paragraph(pick("Last step. Your AI can only see a Figma file while Tessaron is open in it.",
                       "最后一步。只有在 Figma 文件中打开了 Tessaron，你的 AI 才能看到这个文件。")));
    auto *row = buttonRow(10);
    if (look.restartAdvice) {
        // Figma's menus stay hidden from the opener until it restarts.
        if (look.notice != look.restartAdvice) {
            auto *advice = paragraph(*look.restartAdvice, Theme::Tint::orange);
            advice->setObjectName(QStringLiteral("restartAdvice"));
            column->addWidget(advice);
        }
        auto *restart = mainButton(pick("Restart Figma", "重启 Figma"));
        restart->setObjectName(QStringLiteral("restartFigma"));
        restart->setEnabled(!look.busy);
        connect(restart, &QPushButton::clicked, this, [this] { model().restartFigma(); });
        add(row, restart);
    } else if (look.figmaRunning && look.accessGranted) {
        auto *open = mainButton(pick("Open Tessaron in Figma", "在 Figma 中打开 Tessaron"));
        open->setEnabled(!look.busy);
        connect(open, &QPushButton::clicked, this, [this] { model().openInFigma(); });
        add(row, open);
    } else if (!look.figmaRunning) {
        auto *launch = mainButton(pick("Open Figma", "打开 Figma"));
        connect(launch, &QPushButton::clicked, this, [this] { model().launchFigma(); });
        add(row, launch);
    }
    add(row, new Waiting(look.figmaRunning ? pick("Waiting for Tessaron to open", "等待 Tessaron 打开")
                                           : pick("Waiting for Figma", "等待 Figma")));
    row->addStretch(1);
    column->addLayout(row);
    if (look.notice) {
        auto *notice = paragraph(*look.notice, Theme::Tint::orange);
        notice->setObjectName(QStringLiteral("notice"));
        column->addWidget(notice);
    }
    if (look.outdated)
        column->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *look.outdated,
                                          Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true}));
    column->addWidget(new OpenGuideView(look.figmaRunning && !look.accessGranted));
    auto *skip = new QHBoxLayout;
    skip->addWidget(new TextButton(pick("Skip for now", "暂时跳过"), [this] { model().skipOpen(); }));
    skip->addStretch(1);
    column->addLayout(skip);
}

} // namespace tessaron
