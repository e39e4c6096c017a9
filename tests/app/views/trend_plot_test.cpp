#include "app/views/trend_plot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "app/views/disk_card.h"
#include "core/history/trends.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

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
        TrendPlot plot(*Trends::find(disk.trends, c.key), "en_US");
        EXPECT_EQ(plot.accessibleName().toStdString(), c.words);
        EXPECT_EQ(plot.accessibleDescription().toStdString(), c.words);
    }
}

TEST(TrendPlot, KeyboardWalksThePointsAndMarksTheErrorStep) {
    const DiskInfo disk = fixtures::yearOfReadings();
    const TrendSeries& errors = *Trends::find(disk.trends, "mediaErrors");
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
    EXPECT_EQ(plot.focusedPoint(), 59);  // focus starts on the newest reading
    QTest::keyClick(&plot, Qt::Key_Home);
    EXPECT_EQ(plot.focusedPoint(), 0);
    EXPECT_EQ(plot.toolTip(), QStringLiteral("December 18, 2025: 0"));
    QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_EQ(plot.focusedPoint(), 0);
    QTest::keyClick(&plot, Qt::Key_End);
    QTest::keyClick(&plot, Qt::Key_Right);
    EXPECT_EQ(plot.focusedPoint(), 59);
    for (int i = 59; i > steps[0]; --i) QTest::keyClick(&plot, Qt::Key_Left);
    EXPECT_TRUE(plot.toolTip().endsWith(QStringLiteral(": 3\nRose here")))
        << plot.toolTip().toStdString();
}

TEST(TrendPlot, PointsFillTheAreaInTimeAndValue) {
    const DiskInfo disk = fixtures::twoReadings();
    const TrendSeries& written = *Trends::find(disk.trends, "written");
    const auto points = TrendPlot::layOut(written, QRectF(10, 20, 200, 50));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], QPointF(10, 70));   // oldest and lowest: bottom left
    EXPECT_EQ(points[1], QPointF(210, 20));  // newest and highest: top right
    // A flat series runs along the middle.
    const auto flat = TrendPlot::layOut(*Trends::find(disk.trends, "wear"), QRectF(0, 0, 100, 40));
    EXPECT_EQ(flat[0].y(), 20);
    EXPECT_EQ(flat[1].y(), 20);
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
        EXPECT_EQ(explanation->text().contains(QStringLiteral("Since ")), c.plots > 0)
            << explanation->text().toStdString();
    }
}

}  // namespace
}  // namespace quenwick
