// The status panel's window follows its content: without a tray it is an ordinary window that must grow
// and shrink with the rows, in both languages, with no text cut and no rows on top of one another.
#include "app/popover_window.h"
#include "model/app_model.h"
#include "support/lang_guard.h"
#include "support/report_builder.h"
#include "ui/popover_view.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaron;

namespace {

// Every visible label lies inside the window, has the height its text needs at its width, and no two
// labels overlap.
void expectEverythingFits(const PopoverWindow &window, const char *when) {
    QList<QRect> taken;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        const QRect at(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window.rect().contains(at))
            << when << ": \"" << label->text().toStdString() << "\" at " << at.y() << "+" << at.height()
            << " outside a window of height " << window.height();
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << when << ": \"" << label->text().toStdString() << "\" is cut";
        for (const QRect &other : taken)
            EXPECT_FALSE(other.intersects(at))
                << when << ": \"" << label->text().toStdString() << "\" overlaps";
        taken << at;
    }
}

TEST(PopoverWindowTest, WithoutATrayTheWindowFollowsItsContent) {
    for (Lang lang : {Lang(Lang::en), Lang(Lang::zh)}) {
        LangGuard guard(lang);
        const char *name = lang == Lang::en ? "en" : "zh";
        auto model = AppModel::preview(test::snapshotOf(test::readyReport(), true, true, true));
        PopoverWindow window(*model, PopoverWindow::Kind::window);
        window.showAt({100, 100});
        QApplication::processEvents();
        expectEverythingFits(window, name);
        const int first = window.height();

        // A long notice adds wrapped lines: the window grows.
        model->setNotice(QString::fromStdString(L10n::t(
            "Open a Figma file first, then try again. Figma was already open when the accessibility "
            "switch went on, so restart it once.",
            "请先打开一个 Figma 文件，然后再试一次。打开辅助功能开关时 Figma 已经在运行，请重启一次。")));
        QApplication::processEvents();
        EXPECT_GT(window.height(), first) << name;
        expectEverythingFits(window, name);

        // The permission guide replaces the actions, and back again the window returns to its first height.
        model->setNotice(std::nullopt);
        model->setShowAccessGuide(true);
        QApplication::processEvents();
        expectEverythingFits(window, name);
        model->setShowAccessGuide(false);
        QApplication::processEvents();
        EXPECT_EQ(window.height(), first) << name;
        expectEverythingFits(window, name);
    }
}

} // namespace
