#include "ui/guides.h"

#include "core/l10n.h"
#include "ui/guide_step.h"
#include "ui/mock_parts.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessaron {

namespace {

QString tr2(const char *en, const char *zh) {
    return QString::fromStdString(L10n::t(en, zh));
}

MockRow *blankRow() {
    return new MockRow(std::nullopt);
}

// A stack of picture rows, 2 apart.
QWidget *rows(std::initializer_list<QWidget *> items) {
    auto *w = new QWidget;
    auto *stack = new QVBoxLayout(w);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    for (QWidget *item : items)
        stack->addWidget(item);
    return w;
}

// The menu title "Plugins" on the accent-tinted background of an open menu.
class MenuTitle : public QWidget {
  public:
    MenuTitle() {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(3, 1, 3, 1);
        box->addWidget(new MockText(QStringLiteral("Plugins"), 9, true));
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::faded(Theme::color(Theme::Tint::accent, palette()), 0.25));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }
};

// The desktop's accessibility settings: the accessibility switch among others.
QWidget *accessSwitch(bool on) {
    return rows({new MockRow(std::nullopt, false, false),
                 new MockRow(tr2("Accessibility", "辅助功能"), true, on), blankRow()});
}

QWidget *windowPicture() {
    auto *w = new QWidget;
    auto *stack = new QVBoxLayout(w);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto *dots = new QHBoxLayout;
    dots->setSpacing(4);
    dots->addWidget(new MockShape(MockShape::dot, {5, 5}, Theme::faded(Theme::color(Theme::Tint::red), 0.6)));
    dots->addWidget(
        new MockShape(MockShape::dot, {5, 5}, Theme::faded(Theme::color(Theme::Tint::yellow), 0.7)));
    dots->addWidget(
        new MockShape(MockShape::dot, {5, 5}, Theme::faded(Theme::color(Theme::Tint::green), 0.6)));
    dots->addStretch(1);
    stack->addLayout(dots);
    stack->addWidget(new Bar(70));
    stack->addWidget(new Bar(50));
    // The small window sits in the middle of its card.
    auto *outer = new QWidget;
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(w);
    centre->addStretch(1);
    return outer;
}

QWidget *menuPicture() {
    auto *bar = new QWidget;
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new Bar(20), 0, Qt::AlignVCenter);
    line->addWidget(new MenuTitle, 0, Qt::AlignVCenter);
    line->addStretch(1);
    return rows({bar, new MockRow(QStringLiteral("Development"), true), blankRow()});
}

QWidget *submenuPicture() {
    return rows({new MockRow(QStringLiteral("Development")), new MockRow(QStringLiteral("Tessaron"), true),
                 blankRow()});
}

QList<GuideStep *> manualSteps(const QString &firstSentence) {
    return {
        new GuideStep(1, firstSentence, windowPicture()),
        new GuideStep(
            2, tr2("Choose Plugins, then Development.", "选择 Plugins（插件），再选 Development（开发）。"),
            menuPicture()),
        new GuideStep(3, tr2("Click Tessaron.", "点击 Tessaron。"), submenuPicture()),
    };
}

} // namespace

AccessGuideView::AccessGuideView(QWidget *parent) : QWidget(parent) {
    const QString page = tr2("Settings › Accessibility", "设置 › 辅助功能");
    steps_ = {
        new GuideStep(1, tr2("Click Open Accessibility Settings below.", "点击下方的“打开辅助功能设置”。"),
                      rows({blankRow(), new MockRow(page, true), blankRow()})),
        new GuideStep(2, tr2("Find the accessibility switch.", "在“设置 › 辅助功能”中找到辅助功能开关。"),
                      accessSwitch(false)),
        new GuideStep(3,
                      tr2("Turn it on. Enter your password if asked.", "打开开关。如有提示，输入你的密码。"),
                      accessSwitch(true)),
    };
    addStepsSideBySide(this, steps_);
}

ManualOpenGuideView::ManualOpenGuideView(QWidget *parent) : QWidget(parent) {
    steps_ = manualSteps(tr2("In Figma, open the file you want to edit.", "在 Figma 中打开要编辑的文件。"));
    addStepsSideBySide(this, steps_);
}

OpenGuideView::OpenGuideView(bool manual, QWidget *parent) : QWidget(parent), manual_(manual) {
    if (manual)
        steps_ = manualSteps(tr2("Open or create a design file.", "打开或新建一个设计文件。"));
    auto *panel = new GuideStep(
        manual ? 4 : 1,
        tr2("You should see this in Figma. Leave it open.", "Figma 中应显示这个面板。请保持打开。"),
        new PluginPanelMock);
    steps_ << panel;
    addStepsSideBySide(this, steps_);
    if (!manual) {
        // Alone, the panel step takes what room there is up to a modest width; the rest stays empty.
        panel->setMaximumWidth(singleStepMaxWidth);
        static_cast<QHBoxLayout *>(layout())->addStretch(0);
    }
}

} // namespace tessaron
