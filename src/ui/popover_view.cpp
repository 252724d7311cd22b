#include "ui/popover_view.h"

#include "model/app_model.h"
#include "ui/button.h"
#include "ui/clamped_label.h"
#include "ui/connection_list.h"
#include "ui/diagnostics_button.h"
#include "ui/divider.h"
#include "ui/guides.h"
#include "ui/health_row.h"
#include "ui/label.h"
#include "ui/symbol_image.h"
#include "ui/text.h"
#include "ui/text_button.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

namespace tessaron {

namespace {

QVBoxLayout *stack(QWidget *owner, int spacing) {
    auto *c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

Theme::Tint headerTint(MenuStatus status) {
    switch (status) {
    case MenuStatus::ready:
        return Theme::Tint::green;
    case MenuStatus::needsAttention:
        return Theme::Tint::orange;
    case MenuStatus::figmaClosed:
        return Theme::Tint::secondary;
    }
    return Theme::Tint::secondary;
}

} // namespace

PopoverView::PopoverView(AppModel &model, std::function<void()> quit, QWidget *parent)
    : ModelView(model, parent), quit_(std::move(quit)) {
    setObjectName(QStringLiteral("popover"));
    if (!quit_)
        quit_ = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    setFixedWidth(width);
    setAutoFillBackground(true);
    observe();
}

QString PopoverView::subtitle(const Snapshot &snapshot) {
    const MenuStatus status = Flow::menuStatus(snapshot);
    if (status == MenuStatus::ready) {
        if (const auto problem = Flow::firstConnectionProblem(snapshot))
            return qstr(problem->detail);
    }
    if (status == MenuStatus::needsAttention)
        return pick("Something needs a quick fix", "有一项需要处理");
    if (status == MenuStatus::figmaClosed)
        return pick("Open Figma to start", "打开 Figma 即可开始");
    if (snapshot.report && snapshot.report->currentFile)
        return pick("Working in " + *snapshot.report->currentFile,
                    "正在编辑 " + *snapshot.report->currentFile);
    return pick("Open a file in Figma to start", "在 Figma 中打开一个文件即可开始");
}

PopoverView::Look PopoverView::currentLook() const {
    const Snapshot &s = model().snapshot();
    Look look;
    look.lang = L10n::lang();
    look.status = Flow::menuStatus(s);
    look.subtitle = subtitle(s);
    look.accessGuide = model().showAccessGuide();
    look.busy = model().busy();
    look.notice = model().notice();
    look.health = Flow::health(s);
    look.connection = Flow::connection(s);
    look.update = model().availableUpdate();
    look.launchAtLogin = model().launchAtLogin();
    if (model().figmaRestartAdvised())
        look.restartAdvice = model().restartAdvice();
    return look;
}

int PopoverView::preferredHeight() const {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void PopoverView::sync() {
    if (!differs(look_, currentLook()))
        return;
    setBody(build(*look_));
    emit contentChanged();
}

QWidget *PopoverView::build(const Look &look) {
    auto *page = new QWidget;
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(16, 16, 16, 16);
    c->setSpacing(14);
    c->addWidget(buildHeader(look));
    c->addWidget(look.accessGuide ? buildAccessGuide() : buildActions(look));
    if (look.update) {
        auto *update =
            new Button(pick("Update available: v", "有新版本：v") + *look.update, Button::Look::link);
        update->setObjectName(QStringLiteral("update"));
        update->setFont(Theme::font(Theme::TextStyle::callout));
        connect(update, &QPushButton::clicked, this, [this] { model().openUpdatePage(); });
        auto *row = new QHBoxLayout;
        row->addWidget(update);
        row->addStretch(1);
        c->addLayout(row);
    }
    c->addWidget(new Divider);
    c->addWidget(buildFooter(look));
    return page;
}

QWidget *PopoverView::buildHeader(const Look &look) {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolImage(qstr(look.status.symbol()), headerTint(look.status),
                                   Theme::font(Theme::TextStyle::title2).pixelSize());
    symbol->setObjectName(QStringLiteral("statusSymbol"));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = makeLabel(qstr(look.status.label()), Theme::TextStyle::headline);
    title->setObjectName(QStringLiteral("statusTitle"));
    auto *sub = new ClampedLabel(look.subtitle, 2);
    sub->setObjectName(QStringLiteral("statusSubtitle"));
    sub->setFont(Theme::font(Theme::TextStyle::callout));
    Theme::setTextTint(sub, Theme::Tint::secondary);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return header;
}

QWidget *PopoverView::buildActions(const Look &look) {
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("actions"));
    auto *c = stack(actions, 12);

    // A Figma whose menus the opener cannot see cannot be opened into: restart it first.
    const bool restart = look.restartAdvice && !look.busy;
    auto *main = new Button(restart     ? pick("Restart Figma", "重启 Figma")
                            : look.busy ? pick("Opening", "正在打开")
                                        : pick("Open in Figma", "在 Figma 中打开"),
                            Button::Look::prominent, Button::Size::large);
    main->setObjectName(restart ? QStringLiteral("restartFigma") : QStringLiteral("openInFigma"));
    main->setFullWidth(true);
    main->setBusy(look.busy);
    main->setEnabled(!look.busy);
    if (restart)
        connect(main, &QPushButton::clicked, this, [this] { model().restartFigma(); });
    else
        connect(main, &QPushButton::clicked, this, [this] { model().openInFigma(); });
    c->addWidget(main);

    if (look.restartAdvice && look.notice != look.restartAdvice) {
        auto *advice =
            makeLabel(*look.restartAdvice, Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true});
        advice->setObjectName(QStringLiteral("restartAdvice"));
        c->addWidget(advice);
    }
    if (look.notice) {
        auto *notice =
            makeLabel(*look.notice, Theme::TextStyle::callout, Theme::Tint::orange, {.wraps = true});
        notice->setObjectName(QStringLiteral("notice"));
        c->addWidget(notice);
    }

    if (!look.health.empty()) {
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("health"));
        auto *r = stack(rows, 2);
        for (const HealthItem &item : look.health)
            r->addWidget(new HealthRow(item, [this](Fix fix) { model().perform(fix); }));
        c->addWidget(rows);
    }

    c->addWidget(new Divider);
    c->addWidget(new ConnectionList(look.connection, true));
    return actions;
}

QWidget *PopoverView::buildAccessGuide() {
    auto *guide = new QWidget;
    guide->setObjectName(QStringLiteral("accessGuide"));
    auto *c = stack(guide, 12);
    c->addWidget(makeLabel(pick("Tessaron needs your OK to open things in Figma. Switch it on once:",
                                "Tessaron 需要你允许它在 Figma 中打开内容。打开一次即可："),
                           Theme::TextStyle::callout, Theme::Tint::primary, {.wraps = true}));
    c->addWidget(new AccessGuideView);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *settings =
        new Button(pick("Open Accessibility Settings", "打开辅助功能设置"), Button::Look::prominent);
    // Asks for the permission and opens the settings, nothing else.
    connect(settings, &QPushButton::clicked, this, [this] { model().requestAccess(); });
    auto *back = new Button(pick("Back", "返回"));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, [this] { model().setShowAccessGuide(false); });
    row->addWidget(settings);
    row->addWidget(back);
    row->addStretch(1);
    c->addLayout(row);
    c->addWidget(makeLabel(pick("Or open it yourself:", "或者自己打开："), Theme::TextStyle::callout,
                           Theme::Tint::secondary));
    c->addWidget(new ManualOpenGuideView);
    return guide;
}

QWidget *PopoverView::buildFooter(const Look &look) {
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    const QFont font = Theme::font(Theme::TextStyle::callout);
    auto *again = new TextButton(pick("Set up again", "重新设置"), [this] { model().setUpAgain(); });
    again->setObjectName(QStringLiteral("setUpAgain"));
    auto *diagnostics = new DiagnosticsButton(model());
    auto *login = new QCheckBox(pick("Start at login", "登录时启动"));
    login->setObjectName(QStringLiteral("startAtLogin"));
    login->setChecked(look.launchAtLogin);
    // The model shows what the login item really did, so a refused switch springs back on redraw.
    connect(login, &QCheckBox::toggled, this, [this](bool on) { model().setLaunchAtLogin(on); });
    auto *quit = new TextButton(pick("Quit", "退出"), [this] { quit_(); });
    quit->setObjectName(QStringLiteral("quit"));
    const QList<QWidget *> items{again, diagnostics, login, quit};
    int needed = 0;
    for (QWidget *item : items) {
        item->setFont(font);
        needed += item->sizeHint().width();
    }

    // One row in this order; where the desktop's font is too wide for that, the same order over two
    // rows rather than controls running into each other.
    constexpr int minGap = 10;
    const int room = width - 2 * 16;
    auto *rows = new QVBoxLayout(footer);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto line = [&](const QList<QWidget *> &parts) {
        auto *row = new QHBoxLayout;
        row->setSpacing(minGap);
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                row->addStretch(1);
            row->addWidget(parts[i]);
        }
        rows->addLayout(row);
    };
    if (needed + 3 * minGap <= room) {
        line(items);
    } else {
        line({again, diagnostics});
        line({login, quit});
    }
    return footer;
}

} // namespace tessaron
