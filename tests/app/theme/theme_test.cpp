/*
 * Checks the theme layer: font pixel sizes and weights, how they scale with the application font,
 * colours that resolve against a forced light or dark appearance, an open card that recolours on a
 * switch, and button fill opacity and padding. ForcedAppearance sets the process-wide override and
 * clears it at scope end, so one test's dark mode does not reach the next. Several tests grab
 * shown widgets and read single pixels, so exact colours and positions matter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include "app/theme/appearance.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/disk_card.h"
#include "app/views/metric_tile.h"
#include "app/views/text_label.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// The destructor resets the override to none, returning to the environment's own choice rather
// than to any override set earlier.
struct ForcedAppearance {
    explicit ForcedAppearance(bool dark) { Appearance::instance().setOverride(dark); }
    ~ForcedAppearance() { Appearance::instance().setOverride(std::nullopt); }
};

// On failure the message names the resolved font family, since fallback fonts differ between
// machines.
TEST(QWFont, MetricValueDigitsAreAllEquallyWide) {
    EXPECT_TRUE(QWFont::hasTabularDigits(QWFont::metricValue()))
        << QFontInfo(QWFont::metricValue()).family().toStdString();
}

// These values hold only at the default application font; the next test shows them scaling.
TEST(QWFont, SizesAndWeights) {
    EXPECT_EQ(QWFont::title().pixelSize(), 22);
    EXPECT_EQ(QWFont::title().weight(), QFont::Bold);
    EXPECT_EQ(QWFont::diskTitle().pixelSize(), 17);
    EXPECT_EQ(QWFont::diskTitle().weight(), QFont::DemiBold);
    EXPECT_EQ(QWFont::body().pixelSize(), 15);
    EXPECT_EQ(QWFont::body().weight(), QFont::Normal);
    EXPECT_EQ(QWFont::secondary().pixelSize(), 14);
    EXPECT_EQ(QWFont::verdictLarge().pixelSize(), 26);
    EXPECT_EQ(QWFont::metricValue().pixelSize(), 24);
    EXPECT_EQ(QWFont::metricValue().weight(), QFont::Bold);
}

// The sizes above are at Qt's default desktop font, 9 points at 96 dots per inch (12 pixels).
TEST(QWFont, SizesGrowWithTheDesktopsDefaultFont) {
    // Saved so the application font can be put back at the end; EXPECT failures do not return
    // early, so the restore is always reached.
    const QFont saved = QApplication::font();
    const struct {
        const char* name;
        QFont (*style)();
    } styles[] = {{"title", QWFont::title},       {"heading", QWFont::heading},
                  {"body", QWFont::body},         {"secondary", QWFont::secondary},
                  {"value", QWFont::metricValue}, {"verdict", QWFont::verdictLarge}};
    std::vector<int> base;
    // Base sizes are taken at the current font, which the comment above gives as 12 pixels.
    for (const auto& s : styles) base.push_back(s.style().pixelSize());
    // Set in pixels, and in points as desktops set it (13.5 points at 96 dpi is 18 pixels).
    QFont pixels = saved;
    pixels.setPixelSize(18);
    QFont points = saved;
    points.setPointSizeF(13.5);
    // Both fonts come to 18 pixels, 1.5 times 12. With a 0.5 tolerance, title 22 must become 33
    // exactly, while body 15 gives 22.5, so either 22 or 23 passes.
    for (const QFont& desktop : {pixels, points}) {
        QApplication::setFont(desktop);
        for (std::size_t i = 0; i < std::size(styles); ++i) {
            SCOPED_TRACE(styles[i].name);
            EXPECT_NEAR(styles[i].style().pixelSize(), base[i] * 1.5, 0.5);
        }
        // A tile made now shows its label and value in the larger sizes.
        MetricTile tile(MetricRow{"spare", "Reserve space", "100%", "Help.", std::nullopt});
        EXPECT_EQ(tile.findChild<TextLabel*>("value")->font().pixelSize(), 36);
        EXPECT_EQ(tile.findChild<TextLabel*>("label")->font().pixelSize(), 23);
    }
    // After the restore, body must again match its base size, showing the styles follow the
    // current font each time they are called.
    QApplication::setFont(saved);
    EXPECT_EQ(QWFont::body().pixelSize(), base[2]);
}

// Each colour is read inside its own scope while that appearance is forced, so the values reflect
// the resolution at call time.
TEST(QWColor, ResolvesAgainstTheAppearanceButtonFillStaysTheSame) {
    QColor lightCard, darkCard, lightFill, darkFill, lightDanger, darkDanger;
    {
        ForcedAppearance light(false);
        lightCard = QWColor::cardBackground();
        lightFill = QWColor::buttonFill();
        lightDanger = QWColor::verdictText(Verdict::danger);
    }
    {
        ForcedAppearance dark(true);
        darkCard = QWColor::cardBackground();
        darkFill = QWColor::buttonFill();
        darkDanger = QWColor::verdictText(Verdict::danger);
    }
    EXPECT_EQ(lightCard, QColor(255, 255, 255));
    // The dark card colour is given in float components, so it is compared through the same
    // conversion.
    EXPECT_EQ(darkCard, QColor::fromRgbF(0.17, 0.17, 0.18));
    EXPECT_EQ(lightDanger, QColor(122, 16, 16));
    EXPECT_EQ(darkDanger, QColor(255, 176, 176));
    EXPECT_EQ(lightFill, darkFill);
}

// A value of 1 means dark, 2 means light, and 0 or any unknown value gives no preference.
TEST(Appearance, PortalColorSchemeValues) {
    EXPECT_EQ(Appearance::fromColorScheme(1), std::optional<bool>(true));
    EXPECT_EQ(Appearance::fromColorScheme(2), std::optional<bool>(false));
    EXPECT_EQ(Appearance::fromColorScheme(0), std::nullopt);
    EXPECT_EQ(Appearance::fromColorScheme(7), std::nullopt);
}

// The card is built in light, then the override switches without rebuilding, so the test proves a
// live update of both the painted background and a label's palette.
TEST(Appearance, ASwitchRecoloursAnOpenCardAndItsLabels) {
    ForcedAppearance light(false);
    DiskCard card(fixtures::healthyBuiltIn());
    card.resize(680, card.heightForWidth(680));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // 30 px in and 3 px above the bottom edge lands on plain card background, clear of any text.
    const QPoint inside(30, card.height() - 3);  // card background near the bottom edge
    EXPECT_EQ(card.grab().toImage().pixelColor(inside).rgb(), QColor(255, 255, 255).rgb());
    auto* subtitle = card.findChild<QLabel*>("diskSubtitle");
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), QWColor::secondaryTextPair().light);

    // The light guard's destructor later clears this override as well.
    Appearance::instance().setOverride(true);
    EXPECT_EQ(card.grab().toImage().pixelColor(inside).rgb(),
              QColor::fromRgbF(0.17, 0.17, 0.18).rgb());
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), QWColor::secondaryTextPair().dark);
}

TEST(QWButton, PressedFillOpacities) {
    EXPECT_DOUBLE_EQ(QWButton::fillOpacity(QWButton::Style::prominent, true), 0.8);
    EXPECT_DOUBLE_EQ(QWButton::fillOpacity(QWButton::Style::quiet, true), 0.7);
    EXPECT_DOUBLE_EQ(QWButton::fillOpacity(QWButton::Style::prominent, false), 1.0);
    EXPECT_DOUBLE_EQ(QWButton::fillOpacity(QWButton::Style::quiet, false), 1.0);
}

// A white host background makes the blended pressed colour predictable.
TEST(QWButton, PressedProminentButtonPaintsItsFillAt80Percent) {
    ForcedAppearance light(false);
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    QWButton* button = QWButtonStyle::make(QStringLiteral("Go"), &host);
    host.resize(button->sizeHint() + QSize(20, 20));
    button->move(10, 10);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // 4 px inside the button's left edge at half its height, where the fill shows and the label
    // does not.
    const QPoint probe(14, 14 + button->height() / 2);  // fill, left of the label
    const QColor normal = host.grab().toImage().pixelColor(probe);
    EXPECT_EQ(normal.rgb(), QWColor::buttonFill().rgb());
    button->setDown(true);
    const QColor pressed = host.grab().toImage().pixelColor(probe);
    const QColor fill = QColor(QWColor::buttonFill().rgb());
    // 80 % of the fill over white.
    EXPECT_NEAR(pressed.red(), 0.8 * fill.red() + 0.2 * 255, 2);
    EXPECT_NEAR(pressed.blue(), 0.8 * fill.blue() + 0.2 * 255, 2);
}

TEST(QWButton, PaddingAroundTheLabel) {
    QWButton* button = QWQuietButtonStyle::make(QStringLiteral("Rescan"));
    const QFontMetrics metrics(QWFont::button());
    // The hint adds 32 px to the text advance and 16 px to the text height.
    EXPECT_EQ(button->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Rescan")) + 32);
    EXPECT_EQ(button->sizeHint().height(),
              metrics.size(Qt::TextShowMnemonic, QStringLiteral("Rescan")).height() + 16);
    // Made without a parent, so the test owns it and deletes it.
    delete button;
}

}  // namespace
}  // namespace quenwick
