#include "ui/first_run_view.h"
#include "ui/text_button.h"

#include "model/app_model.h"
#include "ui/button.h"
#include "ui/checklist_row.h"
#include "ui/connection_list.h"
#include "ui/diagnostics_button.h"
#include "ui/guides.h"
#include "ui/label.h"
#include "ui/symbol_image.h"
#include "ui/symbol_label.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaron {

namespace {

QVBoxLayout *column(QWidget *owner, int spacing, int margin = 0) {
    auto *c = new QVBoxLayout(owner);
    c->setContentsMargins(margin, margin, margin, margin);
    c->setSpacing(spacing);
    return c;
}

QVBoxLayout *column(int spacing) {
    auto *c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

// The sample sentence on a rounded card.
class SentenceBox : public QWidget {
  public:
    explicit SentenceBox(const QString &sentence) {
        setObjectName(QStringLiteral("sentence"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(16, 16, 16, 16);
        auto *text = makeLabel(sentence, Theme::TextStyle::title3, Theme::Tint::primary,
                               {.wraps = true, .selectable = true});
        text->setObjectName(QStringLiteral("sentenceText"));
        box->addWidget(text);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::faded(Theme::color(Theme::Tint::primary, palette()), 0.10), 1));
        p.setBrush(Theme::color(Theme::Tint::controlBackground, palette()));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

std::optional<std::string> currentFileOf(const Snapshot &s) {
    return s.report ? s.report->currentFile : std::nullopt;
}

} // namespace

FirstRunView::FirstRunView(AppModel &model, QWidget *parent) : ModelView(model, parent) {
    setObjectName(QStringLiteral("firstRun"));
    setFixedSize(size);
    setAutoFillBackground(true);
    observe();
}

QString FirstRunView::doneTitle(const Snapshot &snapshot) {
    if (const auto file = currentFileOf(snapshot)) {
        const std::string f = L10n::quote(*file);
        return pick("Tessaron is open in " + f, "Tessaron 已在 " + f + " 中打开");
    }
    return pick("You're all set", "设置完成");
}

QString FirstRunView::doneSubtitle(const Snapshot &snapshot) {
    std::vector<std::string> names;
    if (snapshot.report)
        names = Flow::connectedAINames(*snapshot.report);
    const std::string w = names.empty() ? L10n::t("your AI", "你的 AI") : L10n::or_(names);
    if (currentFileOf(snapshot))
        return pick("Now ask " + w + " something like this:", "现在可以这样问 " + w + "：");
    return pick("Open Tessaron in a Figma file, then ask " + w + " something like this:",
                "先在 Figma 文件中打开 Tessaron，然后这样问 " + w + "：");
}

void FirstRunView::copy() {
    model().copyTrySentence();
    copied_ = true;
    sync();
}

FirstRunView::Look FirstRunView::currentLook() const {
    const Snapshot &s = model().snapshot();
    Look look;
    look.lang = L10n::lang();
    look.done = model().stage() == SetupStage::done;
    look.notice = model().notice();
    if (!look.done) {
        look.checklist = Flow::checklist(s);
        if (look.notice)
            look.warning = look.notice;
        else if (s.engineError)
            look.warning = qstr(*s.engineError);
        return look;
    }
    look.currentFile = currentFileOf(s);
    look.copied = copied_;
    look.guideShown = guideShown_;
    if (s.report) {
        if (const auto notice = Flow::outdatedNotice(*s.report))
            look.outdated = qstr(*notice);
        look.agentMissing = !Flow::aiDetected(*s.report);
    }
    look.connection = Flow::connection(s);
    look.manualGuide = !look.currentFile && !s.accessGranted;
    look.title = doneTitle(s);
    look.subtitle = doneSubtitle(s);
    return look;
}

void FirstRunView::sync() {
    if (!differs(look_, currentLook()))
        return;
    // A scroll area keeps every part reachable in the fixed window even when all the optional help
    // is shown at once.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QWidget *page = look_->done ? buildDonePage(*look_) : buildSetupPage(*look_);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    setBody(scroll);
}

QWidget *FirstRunView::buildSetupPage(const Look &look) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("setupPage"));
    auto *c = column(page, 18, padding);

    auto *header = column(4);
    header->addWidget(makeLabel(pick("Let AI edit your Figma files", "让 AI 编辑你的 Figma 文件"),
                                Theme::TextStyle::title, Theme::Tint::primary, {.weight = QFont::DemiBold}));
    header->addWidget(makeLabel(pick("A few quick steps. It takes about a minute.", "只需几步，大约一分钟。"),
                                Theme::TextStyle::body, Theme::Tint::secondary, {.wraps = true}));
    c->addLayout(header);

    auto *list = column(4);
    for (const Flow::ChecklistEntry &entry : look.checklist)
        list->addWidget(new ChecklistRow(entry.kind, entry.tick, model()));
    c->addLayout(list);
    c->addStretch(1);
    if (look.warning) {
        auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), *look.warning,
                                        Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true});
        warning->setObjectName(QStringLiteral("warning"));
        c->addWidget(warning);
    }
    return page;
}

QWidget *FirstRunView::buildDonePage(const Look &look) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("donePage"));
    // With the hand-opening guide unfolded the page holds a row of pictures too: its parts sit closer.
    auto *c = column(page, look.manualGuide && look.guideShown ? 10 : 18, padding);

    c->addWidget(new SymbolImage(QStringLiteral("checkmark.circle.fill"), Theme::Tint::green, 34));

    auto *titles = column(4);
    auto *title = makeLabel(look.title, Theme::TextStyle::title, Theme::Tint::primary,
                            {.wraps = true, .weight = QFont::DemiBold});
    title->setObjectName(QStringLiteral("doneTitle"));
    auto *subtitle =
        makeLabel(look.subtitle, Theme::TextStyle::body, Theme::Tint::secondary, {.wraps = true});
    subtitle->setObjectName(QStringLiteral("doneSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    c->addLayout(titles);

    c->addWidget(new SentenceBox(qstr(Flow::trySentence(look.currentFile))));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *copyButton =
        new Button(look.copied ? pick("Copied", "已复制") : pick("Copy sentence", "复制这句话"),
                   Button::Look::prominent, Button::Size::large);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setSymbol(look.copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    connect(copyButton, &QPushButton::clicked, this, &FirstRunView::copy);
    auto *open =
        new Button(pick("Open in Figma", "在 Figma 中打开"), Button::Look::standard, Button::Size::large);
    connect(open, &QPushButton::clicked, this, [this] { model().openInFigma(); });
    buttons->addWidget(copyButton);
    buttons->addWidget(open);
    buttons->addStretch(1);
    c->addLayout(buttons);

    if (look.notice) {
        auto *notice =
            makeLabel(*look.notice, Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true});
        notice->setObjectName(QStringLiteral("notice"));
        c->addWidget(notice);
    }
    if (look.outdated)
        c->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), *look.outdated,
                                     Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true}));

    c->addWidget(new ConnectionList(look.connection, false));

    if (look.agentMissing) {
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("agentMissing"));
        auto *b = column(block, 6);
        b->addWidget(makeLabel(
            pick("Tessaron did not find Claude Code or Codex on this computer. If one is installed, "
                 "choose its claude or codex file.",
                 "Tessaron 没有在这台电脑上找到 Claude Code 或 Codex。如果已经安装，请选择它的 "
                 "claude 或 codex 文件。"),
            Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true, .selectable = true}));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *choose = new Button(pick("Choose claude or codex…", "选择 claude 或 codex…"));
        connect(choose, &QPushButton::clicked, this, [this] { model().chooseAI(); });
        auto *get = new Button(pick("Get Claude Code", "获取 Claude Code"));
        connect(get, &QPushButton::clicked, this, [this] { model().openWebPage(WebPage::claudeCode); });
        row->addWidget(choose);
        row->addWidget(get);
        row->addStretch(1);
        b->addLayout(row);
        c->addWidget(block);
    }

    if (look.manualGuide) {
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("manualGuide"));
        auto *b = column(block, 8);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(10);
        heading->addWidget(makeLabel(pick("To open Tessaron yourself:", "自己打开 Tessaron："),
                                     Theme::TextStyle::callout, Theme::Tint::primary,
                                     {.weight = QFont::Medium}));
        auto *toggle = new TextButton(
            look.guideShown ? pick("Hide", "收起") : pick("Show me how", "看看怎么做"), [this] {
                guideShown_ = !guideShown_;
                sync();
            });
        toggle->setObjectName(QStringLiteral("showGuide"));
        heading->addWidget(toggle);
        heading->addStretch(1);
        b->addLayout(heading);
        if (look.guideShown)
            b->addWidget(new OpenGuideView(true));
        c->addWidget(block);
    }

    c->addStretch(1);

    auto *footer = column(4);
    footer->addWidget(new SymbolLabel(QStringLiteral("menubar.arrow.up.rectangle"),
                                      pick("Tessaron now lives in your tray.", "Tessaron 现在在系统托盘中。"),
                                      Theme::TextStyle::callout, Theme::Tint::secondary));
    auto *diag = new QHBoxLayout;
    diag->addWidget(new DiagnosticsButton(model()));
    diag->addStretch(1);
    footer->addLayout(diag);
    c->addLayout(footer);
    return page;
}

} // namespace tessaron
