/*
 * Checks the trend plot through what it exposes: the words of its accessible name and description,
 * and the keyboard walk over its points with the tooltip and accessible name that follow. It also
 * covers the steps it marks, the axis scale, and where points land inside a rectangle. A year of
 * readings from the fixtures drives the word and keyboard tests, while series() builds short
 * synthetic series for the scale tests. The last test checks which disk cards get plots and a
 * forecast from their history.
 */
#include "app/views/trend_plot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "app/views/disk_card.h"
#include "core/history/trends.h"
#include "core/present/presentation.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// Each key's series is described by its first and last values and dates, in the en_US locale given
// to the plot.
TEST(TrendPlot, DescribesFirstAndLastValuesAndDatesInWords) {
    const DiskInfo disk = fixtures::yearOfReadings();
    const struct {
        const char* key;
        const char* words;
    } cases[] = {
        {"wear", "Wear rose from 2% to 7% between December 18, 2025 and December 12, 2026"},
        {"spare",
         "Reserve space fell from 100% to 98% between December 18, 2025 and December 12, "
         "2026"},
        {"mediaErrors",
         "Data errors rose from 0 to 3 between December 18, 2025 and December 12, "
         "2026"},
    };
    for (const auto& c : cases) {
        // Dereferenced unchecked, so the fixture must carry all three keys.
        const TrendSeries& series = *Trends::find(disk.trends, c.key);
        TrendPlot plot(series, "en_US");
        // The name says what the plot is; the description what it shows.
        EXPECT_EQ(plot.accessibleName().toStdString(), Presentation::trendTitle(series));
        EXPECT_EQ(plot.accessibleDescription().toStdString(), c.words);
    }
}

TEST(TrendPlot, KeyboardWalksThePointsAndMarksTheErrorStep) {
    const DiskInfo disk = fixtures::yearOfReadings();
    const TrendSeries& errors = *Trends::find(disk.trends, "mediaErrors");
    // Wear rises from 2 to 7 yet gives no step, so a step is not simply any increase.
    const auto steps = TrendPlot::steps(errors);
    ASSERT_EQ(steps.size(), 1u);  // 0 → 3 once, near the end
    EXPECT_EQ(errors.points[std::size_t(steps[0])].value, 3);
    EXPECT_EQ(errors.points[std::size_t(steps[0]) - 1].value, 0);
    EXPECT_TRUE(TrendPlot::steps(*Trends::find(disk.trends, "wear")).empty());

    TrendPlot plot(errors, "en_US");
    plot.resize(300, plot.sizeHint().height());
    plot.show();
    plot.setFocus();
    QCoreApplication::processEvents();
    // Index 59 is the newest point, so the series holds 60 points.
    EXPECT_EQ(plot.focusedPoint(), 59);  // focus starts on the newest reading
    QTest::keyClick(&plot, Qt::Key_Home);
    EXPECT_EQ(plot.focusedPoint(), 0);
    EXPECT_EQ(plot.toolTip(), QStringLiteral("December 18, 2025: 0"));
    // Left at the first point stays there; the walk does not wrap, and the same holds for Right at
    // the newest point.
    QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_EQ(plot.focusedPoint(), 0);
    QTest::keyClick(&plot, Qt::Key_End);
    QTest::keyClick(&plot, Qt::Key_Right);
    EXPECT_EQ(plot.focusedPoint(), 59);
    // Walks left from 59 to the step's index, where the tooltip adds the "Rose here" mark.
    for (int i = 59; i > steps[0]; --i) QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_TRUE(plot.toolTip().endsWith(QStringLiteral(": 3\nRose here")))
        << plot.toolTip().toStdString();
}

// Stepping through the points tells a screen reader each one, not only a sighted person: the
// point goes into the accessible name, whose change is announced for the focused element. (The
// offscreen platform has no accessibility bridge to deliver the event itself.)
TEST(TrendPlot, ArrowKeysPutThePointIntoTheAccessibleName) {
    const DiskInfo disk = fixtures::yearOfReadings();
    TrendPlot plot(*Trends::find(disk.trends, "mediaErrors"), "en_US");
    plot.resize(300, plot.sizeHint().height());
    plot.show();
    plot.setFocus();
    QCoreApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&plot);
    ASSERT_NE(iface, nullptr);
    QTest::keyClick(&plot, Qt::Key_Home);
    // With a point focused, the name is the plot's name, a colon, then that point's date and
    // value.
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Data errors: December 18, 2025: 0"));
    QTest::keyClick(&plot, Qt::Key_Right);
    EXPECT_TRUE(
        iface->text(QAccessible::Name).startsWith(QStringLiteral("Data errors: December 2")))
        << iface->text(QAccessible::Name).toStdString();
    // Once focus leaves, the name falls back to the plot's name alone.
    plot.clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Data errors"));
}

// Points are 30 days apart from a fixed start day, in the order of values. The key is "spare"
// whatever the unit.
TrendSeries series(TrendSeries::Unit unit, std::vector<double> values) {
    TrendSeries out;
    out.key = "spare";
    out.unit = unit;
    const auto start = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.points.push_back({start + std::chrono::days{30 * i}, values[i]});
    }
    return out;
}

TEST(TrendPlot, ScaleShowsSmallChangesSmallAndCountsFromZero) {
    using Unit = TrendSeries::Unit;
    // Percent scales span at least 20 points and may start above zero, so 100 and 98 give 80 to
    // 100. Counts and bytes always start at zero, and even 0 and 0 give 0 to 2.
    const struct {
        Unit unit;
        std::vector<double> values;
        double low, high;
    } cases[] = {
        {Unit::percent, {100, 98}, 80, 100},  // reserve space: a 2-point dip in a 20-point window
        {Unit::percent, {2, 7}, 0, 20},       // wear
        {Unit::percent, {45, 52}, 40, 60},
        {Unit::percent, {5, 30}, 0, 50},
        {Unit::percent, {10, 90}, 0, 100},
        {Unit::percent, {100, 104}, 0, 150},  // wear past its rating
        {Unit::percent, {50, 50}, 50, 70},    // flat
        {Unit::count, {0, 3}, 0, 4},
        {Unit::count, {0, 0}, 0, 2},
        {Unit::count, {180, 260}, 0, 400},  // counts from zero, never from the lowest value
        {Unit::bytes, {1.2e12, 1.3e12}, 0, 2e12},
    };
    for (const auto& c : cases) {
        const auto axis = TrendPlot::scale(series(c.unit, c.values));
        EXPECT_EQ(axis.low, c.low) << c.values.back();
        EXPECT_EQ(axis.high, c.high) << c.values.back();
        // Three grid lines: the low end, one in between, and the high end.
        ASSERT_EQ(axis.lines.size(), 3u);
        EXPECT_EQ(axis.lines.front(), c.low);
        EXPECT_EQ(axis.lines.back(), c.high);
        // Only percent has a minimum span; for the other units this only requires high ≥ low.
        EXPECT_GE(axis.high - axis.low, c.unit == Unit::percent ? 20 : 0);
    }
}

TEST(TrendPlot, SmallDropSpansLessThanAQuarterOfTheHeight) {
    // The area runs from x 10 to 210 and from y 20 to 100.
    const QRectF area(10, 20, 200, 80);
    const auto points = TrendPlot::layOut(series(TrendSeries::Unit::percent, {100, 98}), area);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x(), 10);   // oldest: left
    EXPECT_EQ(points[1].x(), 210);  // newest: right
    EXPECT_EQ(points[0].y(), 20);   // 100 % is the top of the scale
    // On the 80–100 scale, the two-point drop must move down less than 20 of the 80 pixels.
    EXPECT_LT(points[1].y() - points[0].y(), area.height() / 4);
    EXPECT_EQ(TrendPlot::scale(series(TrendSeries::Unit::percent, {100, 98})).lines,
              (std::vector<double>{80, 90, 100}));
}

TEST(TrendPlot, CardShowsPlotsAndForecastOnlyWhenTheHistoryAllows) {
    const struct {
        DiskInfo disk;
        int plots;
        bool forecast;
    } cases[] = {
        {fixtures::yearOfReadings(), 4, true},
        {fixtures::twoReadings(), 4, false},  // five days: plotted, too short to forecast
        {fixtures::healthyBuiltIn(), 0, false},
        {fixtures::cautionWorn(), 0, false},
    };
    // Each case fixes how many plots the card builds and whether a forecast label exists.
    for (const auto& c : cases) {
        DiskCard card(c.disk);
        EXPECT_EQ(card.findChildren<TrendPlot*>().size(), c.plots) << c.disk.bsdName;
        auto* forecast = card.findChild<QLabel*>(QStringLiteral("forecast"));
        EXPECT_EQ(forecast != nullptr, c.forecast) << c.disk.bsdName;
        if (forecast) {
            EXPECT_TRUE(forecast->text().contains(QStringLiteral("not failure")));
        }
        auto* written = card.findChild<QWidget*>(QStringLiteral("tile-written"));
        ASSERT_NE(written, nullptr);
        auto* explanation = written->findChild<QLabel*>(QStringLiteral("explanation"));
        // The written tile's explanation mentions "Since " exactly when the card has plots.
        EXPECT_EQ(explanation->text().contains(QStringLiteral("Since ")), c.plots > 0)
            << explanation->text().toStdString();
    }
}

}  // namespace
}  // namespace quenwick
