// Legibility: warning text and a busy button's label reach WCAG AA contrast in light and dark, Chinese
// gets a family with real bold weights, and text sizes follow the desktop's font size.
#include "ui/button.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStyle>
#include <gtest/gtest.h>

using namespace tessaron;

namespace {

// The desktop palette for the duration of a test.
class PaletteGuard {
  public:
    explicit PaletteGuard(const QPalette &p) : saved_(QApplication::palette()) {
        QApplication::setPalette(p);
    }
    ~PaletteGuard() { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

constexpr double smallTextAA = 4.5;

TEST(ThemeLegibility, WarningTextAndTheBusyLabelReachAAInLightAndDark) {
    ASSERT_NEAR(Theme::contrast(Qt::black, Qt::white), 21.0, 0.01);
    ASSERT_NEAR(Theme::contrast(QColor(0, 0, 0, 0), Qt::white), 1.0, 0.01);
    struct Case {
        const char *name;
        QPalette palette;
    };
    for (const Case &c :
         {Case{"light", QApplication::style()->standardPalette()}, Case{"dark", Theme::darkPalette()}}) {
        PaletteGuard guard(c.palette);
        const QColor orange = Theme::color(Theme::Tint::orange);
        for (Theme::Tint background : {Theme::Tint::windowBackground, Theme::Tint::controlBackground})
            EXPECT_GE(Theme::contrast(orange, Theme::color(background)), smallTextAA) << c.name;

        for (Button::Look look : {Button::Look::prominent, Button::Look::standard}) {
            Button button(QStringLiteral("Opening"), look, Button::Size::large);
            button.setBusy(true);
            button.setEnabled(false);
            const Button::Colors colors = button.colors();
            EXPECT_EQ(colors.opacity, 1.0) << c.name;
            EXPECT_GE(Theme::contrast(colors.text, colors.fill), smallTextAA) << c.name;
        }
        // An unavailable button still fades as a whole.
        Button idle(QStringLiteral("Open in Figma"), Button::Look::prominent);
        idle.setEnabled(false);
        EXPECT_LT(idle.colors().opacity, 1.0) << c.name;
    }
}

TEST(ThemeLegibility, ChineseFallsBackToAFamilyWithBoldWeights) {
    const QFont title = Theme::font(Theme::TextStyle::title, QFont::DemiBold);
    const QStringList families = title.families();
    ASSERT_GE(families.size(), 2);
    EXPECT_EQ(families.front(), QFontInfo(QApplication::font()).family());
    bool boldCjk = false;
    for (const QString &family : families.mid(1))
        boldCjk =
            boldCjk || (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese) &&
                        QFontDatabase::styles(family).contains(QStringLiteral("Bold")));
    EXPECT_TRUE(boldCjk) << "no installed CJK family with a bold face among "
                         << families.join(", ").toStdString()
                         << " (scripts/install-deps installs fonts-noto-cjk)";
}

TEST(ThemeLegibility, LatinTextKeepsTheDesktopsFaceWhenItsFamilyIsAGenericName) {
    const QFont saved = QApplication::font();
    for (const char *generic : {"Sans Serif", "sans-serif"}) {
        QApplication::setFont(QFont(QString::fromLatin1(generic), 10));
        const QString desktopFace = QFontInfo(QApplication::font()).family();
        const QFont body = Theme::font(Theme::TextStyle::body);
        EXPECT_EQ(QFontInfo(body).family(), desktopFace) << generic;
        // English quotes keep their own width rather than a CJK face's full width.
        const QFontMetricsF metrics(body);
        EXPECT_LT(metrics.horizontalAdvance(QStringLiteral("\u201C")),
                  0.75 * metrics.horizontalAdvance(QStringLiteral("\u4E2D")))
            << generic;
    }
    QApplication::setFont(saved);
}

TEST(ThemeSizes, TextFollowsTheDesktopFontSize) {
    const QFont saved = QApplication::font();
    struct Case {
        qreal points;
        int body;
        int title;
    };
    // At the reference size the styles keep their sizes; beyond a sensible range they stop growing.
    for (const Case &c :
         {Case{Theme::referencePointSize, 13, 22}, Case{11, 16, 27}, Case{7.5, 11, 18}, Case{30, 21, 35}}) {
        QFont desktop = saved;
        desktop.setPointSizeF(c.points);
        QApplication::setFont(desktop);
        EXPECT_EQ(Theme::font(Theme::TextStyle::body).pixelSize(), c.body) << c.points;
        EXPECT_EQ(Theme::font(Theme::TextStyle::title).pixelSize(), c.title) << c.points;
    }
    QApplication::setFont(saved);
}

} // namespace
