#include "core/l10n.h"
#include "ui/guide_step.h"
#include "ui/guides.h"
#include "ui/mock_parts.h"
#include "ui/text_button.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaron;

namespace {

class GuidesTest : public ::testing::Test {
  protected:
    void TearDown() override { L10n::setLang(Lang::en); }
};

// Lays a view out at a given width the way a window would.
void layOut(QWidget &w, int width) {
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.setFixedWidth(width);
    w.show();
    w.resize(width, w.layout()->totalHeightForWidth(width));
    QCoreApplication::processEvents();
}

QStringList pictureTexts(const QWidget &w) {
    QStringList out;
    for (const MockText *t : w.findChildren<MockText *>())
        out << t->text();
    return out;
}

} // namespace

TEST_F(GuidesTest, OpenGuideAloneIsOneNarrowStepNumberedOne) {
    OpenGuideView guide(false);
    layOut(guide, 452);
    ASSERT_EQ(guide.steps().size(), 1);
    EXPECT_EQ(guide.steps()[0]->number(), 1);
    EXPECT_EQ(guide.steps()[0]->text(), "You should see this in Figma. Leave it open.");
    EXPECT_LE(guide.steps()[0]->width(), OpenGuideView::singleStepMaxWidth);
    EXPECT_GT(guide.steps()[0]->width(), 150);
    EXPECT_NE(guide.steps()[0]->card()->findChild<PluginPanelMock *>(), nullptr);
}

TEST_F(GuidesTest, ManualOpenGuideHasFourStepsAndItsOwnFirstSentence) {
    OpenGuideView guide(true);
    layOut(guide, 504);
    ASSERT_EQ(guide.steps().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(guide.steps()[i]->number(), i + 1);
    EXPECT_EQ(guide.steps()[0]->text(), "Open or create a design file.");
    EXPECT_EQ(guide.steps()[3]->text(), "You should see this in Figma. Leave it open.");
    // With the hand steps the panel step shares the whole width.
    EXPECT_GT(guide.steps()[3]->width(), 100);

    ManualOpenGuideView manual;
    ASSERT_EQ(manual.steps().size(), 3);
    EXPECT_EQ(manual.steps()[0]->text(), "In Figma, open the file you want to edit.");
}

TEST_F(GuidesTest, SentencesFollowTheLanguageWhilePictureTextsStayAsWritten) {
    L10n::setLang(Lang::zh);
    AccessGuideView access;
    OpenGuideView open(true);
    EXPECT_EQ(access.steps()[0]->text(), "点击下方的“打开辅助功能设置”。");
    EXPECT_EQ(access.steps()[1]->text(), "在“设置 › 辅助功能”中找到辅助技术的开关。");
    EXPECT_EQ(access.steps()[2]->text(), "打开开关。如有提示，输入你的密码。");
    EXPECT_EQ(open.steps()[0]->text(), "打开或新建一个设计文件。");
    EXPECT_EQ(open.steps()[1]->text(), "选择 Plugins（插件），再选 Development（开发）。");
    EXPECT_EQ(open.steps()[2]->text(), "点击 Tessaron。");
    EXPECT_EQ(open.steps()[3]->text(), "Figma 中应显示这个面板。请保持打开。");
    // The settings page in the picture is in the interface language; the app's own names are not.
    EXPECT_TRUE(pictureTexts(access).contains("设置 › 辅助功能"));
    EXPECT_TRUE(pictureTexts(access).contains("辅助技术"));
    const QStringList fixed = pictureTexts(open);
    for (const char *name : {"Connected", "AI can edit this file", "Plugins", "Development", "Tessaron"})
        EXPECT_TRUE(fixed.contains(name)) << name;
}

TEST_F(GuidesTest, LongSentenceWrapsWhileTheCardKeepsItsHeight) {
    AccessGuideView guide;
    layOut(guide, 308);
    for (GuideStep *step : guide.steps())
        EXPECT_EQ(step->card()->height(), MockCard::cardHeight);
    // The third sentence needs several lines at this width, and the step grows to show all of them.
    GuideStep *third = guide.steps()[2];
    const QList<QLabel *> labels = third->findChildren<QLabel *>();
    const QLabel *sentence = labels.last();
    EXPECT_TRUE(sentence->wordWrap());
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    EXPECT_GT(sentence->height(), 2 * sentence->fontMetrics().height());
}

TEST_F(GuidesTest, MockRowShowsABarWithoutLabelAndASwitchOnlyWhenAsked) {
    struct Case {
        std::optional<QString> label;
        std::optional<bool> toggle;
        bool bar;
        int switches;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, 0},
        {QStringLiteral("Figma"), std::nullopt, false, 0},
        {QStringLiteral("Figma"), false, false, 1},
        {QStringLiteral("Tessaron"), true, false, 1},
    };
    for (const Case &c : cases) {
        MockRow row(c.label, false, c.toggle);
        const Bar *bar = row.findChild<Bar *>();
        EXPECT_EQ(bar != nullptr, c.bar);
        if (bar) {
            EXPECT_EQ(bar->sizeHint().width(), 34);
        }
        const auto switches = row.findChildren<MockSwitch *>();
        ASSERT_EQ(switches.size(), c.switches);
        if (c.toggle) {
            EXPECT_EQ(switches[0]->isOn(), *c.toggle);
        }
    }
}

TEST_F(GuidesTest, TextButtonCallsItsActionOnClick) {
    int calls = 0;
    TextButton button("Back", [&] { ++calls; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(button.text(), "Back");
}
