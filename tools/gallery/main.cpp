// gallery [FOLDER] [--scale N] [--dark]: renders every view in made-up states, in English and Chinese,
// to PNG files in FOLDER (default: ./gallery), and says where they are.
#include "gallery.h"
#include "scenarios.h"

#include "core/l10n.h"
#include "model/app_model.h"
#include "support/scripted_model.h"
#include "ui/button.h"
#include "ui/first_run_view.h"
#include "ui/guides.h"
#include "ui/icons.h"
#include "ui/label.h"
#include "ui/menu_bar_label.h"
#include "ui/popover_view.h"
#include "ui/text_button.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

using namespace tessaron;

namespace {

// Every icon at three sizes and in three tints, with its name.
QWidget *iconSheet() {
    class Sheet : public QWidget {
      public:
        Sheet() { setFixedSize(560, 44 * int(Icons::names().size()) + 8); }

      protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setFont(Theme::font(Theme::TextStyle::callout));
            int y = 4;
            for (const QString &name : Icons::names()) {
                p.setPen(Theme::color(Theme::Tint::primary));
                p.drawText(QRect(0, y, 250, 40), Qt::AlignVCenter, name);
                Icons::paint(p, QRectF(250, y + 12, 16, 16), name, Theme::color(Theme::Tint::primary));
                Icons::paint(p, QRectF(280, y + 8, 24, 24), name, Theme::color(Theme::Tint::green));
                Icons::paint(p, QRectF(320, y, 40, 40), name, Theme::color(Theme::Tint::orange));
                Icons::paint(p, QRectF(380, y + 4, 32, 32), name, Theme::color(Theme::Tint::accent));
                Icons::icon(name, Theme::color(Theme::Tint::secondary)).paint(&p, QRect(430, y + 10, 20, 20));
                y += 44;
            }
        }
    };
    return new Sheet;
}

QWidget *buttonSheet() {
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (auto look : {Button::Look::prominent, Button::Look::standard, Button::Look::link}) {
        int col = 0;
        for (auto size : {Button::Size::large, Button::Size::regular, Button::Size::small}) {
            grid->addWidget(
                new Button(QString::fromStdString(L10n::t("Add to Figma", "添加到 Figma")), look, size), row,
                col++);
        }
        auto *busy =
            new Button(QString::fromStdString(L10n::t("Opening", "正在打开")), look, Button::Size::large);
        busy->setBusy(true);
        busy->setEnabled(false);
        grid->addWidget(busy, row, col++);
        auto *sym = new Button(QString::fromStdString(L10n::t("Copy sentence", "复制这句话")), look,
                               Button::Size::large);
        sym->setSymbol(QStringLiteral("doc.on.doc"));
        grid->addWidget(sym, row, col++);
        ++row;
    }
    grid->addWidget(new TextButton(QString::fromStdString(L10n::t("Skip for now", "暂时跳过")), [] {}), row,
                    0);
    return w;
}

void renderGuides(gallery::Sheet &sheet, const QString &lang) {
    // At the widths they get in the popover (340 less its margins) and in the setup window's panels.
    sheet.save(new AccessGuideView, "guide-access-popover-" + lang, 308);
    sheet.save(new AccessGuideView, "guide-access-setup-" + lang, 452);
    sheet.save(new ManualOpenGuideView, "guide-manual-open-popover-" + lang, 308);
    sheet.save(new OpenGuideView(true), "guide-open-manual-" + lang, 504);
    sheet.save(new OpenGuideView(false), "guide-open-" + lang, 452);
}

// Renders a view of a model; the model lives as long as the picture takes.
template <typename View>
void saveView(gallery::Sheet &sheet, AppModel &model, const QString &name, int width) {
    sheet.save(new View(model), name, width, 0);
}

// A Figma that started before the accessibility switch was seen on, or (`hidden`) one started without
// what shows its window to the accessibility bus: the open step and the panel ask for one restart and
// offer it.
std::unique_ptr<testing::ScriptedModel> restartAdvised(const std::optional<EngineReport> &report,
                                                       bool pluginSeen, bool hidden = false) {
    auto scripted = std::make_unique<testing::ScriptedModel>(
        testing::makeScriptedModel({.report = report, .figmaRunning = true, .pluginSeen = pluginSeen}));
    scripted->figma->setStartedAt(hidden ? 1100 : 900);
    scripted->figma->setHiddenUntilRestart(hidden);
    testing::awaitDone(scripted->model->refresh());
    scripted->gate->setGranted(true);
    testing::awaitDone(scripted->model->refresh());
    return scripted;
}

void renderSetup(gallery::Sheet &sheet, const QString &lang) {
    for (const auto &scenario : gallery::setupScenarios()) {
        auto model = AppModel::preview(scenario.snapshot);
        saveView<FirstRunView>(sheet, *model, "setup-" + scenario.name + "-" + lang, 0);
    }
    for (const auto &scenario : gallery::doneScenarios()) {
        auto model = AppModel::preview(scenario.snapshot);
        saveView<FirstRunView>(sheet, *model, "setup-" + scenario.name + "-" + lang, 0);
        // The hand-opening guide unfolded ("Show me how").
        auto *view = new FirstRunView(*model);
        if (auto *show = view->findChild<QAbstractButton *>(QStringLiteral("showGuide"))) {
            show->click();
            sheet.save(view, "setup-" + scenario.name + "-guide-shown-" + lang, 0, 0);
        } else {
            delete view;
        }
    }
    // A notice from a failed attempt, in the open panel and as the page's warning line.
    {
        auto model = AppModel::preview(gallery::setupScenarios()[10].snapshot);
        model->setNotice(
            QString::fromStdString(L10n::t("Figma did not show its Plugins menu in time. Try again.",
                                           "Figma 没有及时显示 Plugins 菜单。请再试一次。")));
        saveView<FirstRunView>(sheet, *model, "setup-open-in-figma-notice-" + lang, 0);
    }
    {
        auto scripted = restartAdvised(gallery::setupScenarios()[10].snapshot.report, false);
        saveView<FirstRunView>(sheet, *scripted->model, "setup-open-in-figma-restart-figma-" + lang, 0);
    }
    {
        auto scripted = restartAdvised(gallery::setupScenarios()[10].snapshot.report, false, true);
        saveView<FirstRunView>(sheet, *scripted->model, "setup-open-in-figma-restart-hidden-figma-" + lang,
                               0);
    }
    // A setup run under way: the add button is disabled and the waiting line shows.
    {
        auto scripted = testing::makeScriptedModel({.report = gallery::setupScenarios()[4].snapshot.report});
        testing::awaitDone(scripted.model->refresh());
        scripted.engine->holdSetup = true;
        auto run = scripted.model->runSetup(false);
        saveView<FirstRunView>(sheet, *scripted.model, "setup-add-to-figma-busy-" + lang, 0);
        // The run must end before its model goes away.
        scripted.engine->release();
        testing::awaitDone(std::move(run));
    }
}

void renderPopover(gallery::Sheet &sheet, const QString &lang) {
    {
        auto scripted = restartAdvised(gallery::popoverScenarios()[0].snapshot.report, true);
        saveView<PopoverView>(sheet, *scripted->model, "popover-restart-figma-" + lang, 0);
    }
    {
        auto scripted = restartAdvised(gallery::popoverScenarios()[0].snapshot.report, true, true);
        saveView<PopoverView>(sheet, *scripted->model, "popover-restart-hidden-figma-" + lang, 0);
    }
    for (const auto &scenario : gallery::popoverScenarios()) {
        auto model = AppModel::preview(scenario.snapshot);
        saveView<PopoverView>(sheet, *model, "popover-" + scenario.name + "-" + lang, 0);
    }
    const Snapshot attention = gallery::popoverScenarios()[2].snapshot;
    {
        auto model = AppModel::preview(attention);
        model->setNotice(QString::fromStdString(L10n::t("Tessaron needs your OK to open things in Figma.",
                                                        "Tessaron 需要你允许它在 Figma 中打开内容。")));
        saveView<PopoverView>(sheet, *model, "popover-notice-" + lang, 0);
    }
    {
        auto model = AppModel::preview(attention);
        model->setShowAccessGuide(true);
        saveView<PopoverView>(sheet, *model, "popover-access-guide-" + lang, 0);
    }
    {
        auto scripted = testing::makeScriptedModel({.report = gallery::popoverScenarios()[0].snapshot.report,
                                                    .accessGranted = true,
                                                    .figmaRunning = true,
                                                    .pluginSeen = true,
                                                    .newerVersion = QStringLiteral("1.5.0")});
        testing::awaitDone(scripted.model->refresh());
        testing::awaitDone(scripted.model->checkForUpdate());
        saveView<PopoverView>(sheet, *scripted.model, "popover-update-" + lang, 0);
        scripted.engine->holdSetup = true;
        auto run = scripted.model->runSetup(false);
        saveView<PopoverView>(sheet, *scripted.model, "popover-busy-" + lang, 0);
        scripted.engine->release();
        testing::awaitDone(std::move(run));
    }
}

void renderLabels(gallery::Sheet &sheet) {
    const auto popovers = gallery::popoverScenarios();
    for (int i : {0, 2, 3}) {
        auto model = AppModel::preview(popovers[i].snapshot);
        sheet.save(new MenuBarLabel(*model), "menubar-" + popovers[i].name, 0, 6);
    }
}

} // namespace

int main(int argc, char **argv) {
    QString folder = QStringLiteral("gallery");
    double scale = 1;
    bool dark = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--dark"))
            dark = true;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: gallery [FOLDER] [--scale N] [--dark]\n");
            return 2;
        } else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    // The offscreen platform warns about window hints it cannot pass on; they do not matter here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (!msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "warning: " : "", qPrintable(msg));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scale > 0 && scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (dark)
        QApplication::setPalette(Theme::darkPalette());

    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "gallery: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    gallery::Sheet sheet(QDir(dir.absolutePath()));
    sheet.save(iconSheet(), "icons");
    for (Lang lang : {Lang(Lang::en), Lang(Lang::zh)}) {
        L10n::setLang(lang);
        const QString suffix = lang == Lang::zh ? QStringLiteral("zh") : QStringLiteral("en");
        sheet.save(buttonSheet(), "buttons-" + suffix);
        renderGuides(sheet, suffix);
        renderSetup(sheet, suffix);
        renderPopover(sheet, suffix);
    }
    renderLabels(sheet);
    std::printf("gallery: wrote %d pictures to %s\n", sheet.count(), qPrintable(sheet.dir().absolutePath()));
    return 0;
}
