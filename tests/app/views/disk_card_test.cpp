#include "app/views/disk_card.h"
#include "app/views/trend_plot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/commands/url_seam.h"
#include "app/theme/qw_color.h"
#include "app/theme/symbols.h"
#include "app/views/gauge_bar.h"
#include "app/views/metric_tile.h"
#include "app/views/next_steps_view.h"
#include "app/views/text_label.h"
#include "core/health/health_judge.h"
#include "core/history/trends.h"
#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

QStringList labelTexts(const QWidget* parent) {
    QStringList texts;
    for (const TextLabel* label : parent->findChildren<TextLabel*>()) texts << label->plainText();
    return texts;
}

TEST(GaugeBar, FillGeometry) {
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.0, 300), 0.0);
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.01, 300), 8.0);  // 3 would be too thin to see
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.5, 300), 150.0);
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(1.0, 300), 300.0);
}

TEST(GaugeBar, MarkerStaysInsideTheBar) {
    EXPECT_DOUBLE_EQ(GaugeBar::markerLeft(0.0, 300), 0.0);
    EXPECT_DOUBLE_EQ(GaugeBar::markerLeft(1.0, 300), 297.0);  // right edge on the bar's end
    EXPECT_DOUBLE_EQ(GaugeBar::markerLeft(0.5, 300), 148.5);  // centred on its position
}

TEST(GaugeBar, PaintsNoFillForZeroAndTheMarkerAtTheEnds) {
    const QColor fill(39, 75, 147);
    const QColor marker(168, 26, 26);
    GaugeBar empty(Gauge(0.0, 1.0));
    empty.resize(300, GaugeBar::markerHeight);
    const QImage image = empty.grab().toImage();
    const int mid = image.height() / 2;
    for (int x = 0; x < 290; ++x) ASSERT_NE(image.pixelColor(x, mid), fill) << x;
    EXPECT_EQ(image.pixelColor(298, 0), marker);  // the marker at 1.0 ends on the last pixel
    EXPECT_NE(image.pixelColor(296, 0), marker);

    GaugeBar small(Gauge(0.01, 0.0));
    small.resize(300, GaugeBar::markerHeight);
    const QImage smallImage = small.grab().toImage();
    EXPECT_EQ(smallImage.pixelColor(1, 0), marker);  // the marker at 0 starts on the first pixel
    EXPECT_EQ(smallImage.pixelColor(5, mid), fill);
    EXPECT_NE(smallImage.pixelColor(12, mid), fill);
}

TEST(DiskCard, UniqueKeepsFirstOccurrences) {
    EXPECT_EQ(DiskCard::unique({"a", "b", "a", "c", "b"}),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(DiskCard::unique({}), std::vector<std::string>{});
}

TEST(DiskCard, UnreadableDiskShowsItsReasonAndNoTilesEvenWithHistory) {
    const DiskInfo disk = fixtures::unreadableNeedsAdmin();
    ASSERT_TRUE(disk.history.has_value());
    DiskCard card(disk);
    auto* reasons = card.findChild<QWidget*>("reasonSection");
    ASSERT_NE(reasons, nullptr);
    EXPECT_TRUE(labelTexts(reasons).contains(
        QString::fromStdString(Presentation::reason(*disk.outcome.reason()))));
    EXPECT_TRUE(card.findChildren<MetricTile*>().isEmpty());
    EXPECT_EQ(card.findChild<QWidget*>("historySection"), nullptr);
    EXPECT_EQ(card.findChild<QWidget*>("divider"), nullptr);
}

TEST(DiskCard, AReasonRepeatedInTheDetailsIsShownOnce) {
    const DiskInfo disk = fixtures::unreadableUsbBridge();
    const std::string reason = Presentation::reason(*disk.outcome.reason());
    DiskCard card(disk);
    const QStringList lines = labelTexts(card.findChild<QWidget*>("reasonLines"));
    std::vector<std::string> expected = {reason};
    for (const std::string& d : Presentation::reasonDetails(disk)) expected.push_back(d);
    expected = DiskCard::unique(expected);
    ASSERT_EQ(lines.size(), qsizetype(expected.size()));
    EXPECT_EQ(lines.count(QString::fromStdString(reason)), 1);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[qsizetype(i)], QString::fromStdString(expected[i]));
}

TEST(DiskCard, ReadableDiskWithHistoryShowsTilesDividerAndHistory) {
    const DiskInfo disk = fixtures::healthyBuiltIn();
    DiskCard card(disk);
    const auto rows = Presentation::metrics(*disk.outcome.reading(), L10n::currentLocale());
    EXPECT_EQ(card.findChildren<MetricTile*>().size(), qsizetype(rows.size()));
    EXPECT_NE(card.findChild<QWidget*>("divider"), nullptr);
    auto* history = card.findChild<QWidget*>("historyLines");
    ASSERT_NE(history, nullptr);
    const auto lines =
        DiskCard::unique(Presentation::history(*disk.history, L10n::currentLocale()));
    EXPECT_EQ(labelTexts(history).size(), qsizetype(lines.size()));
    EXPECT_EQ(card.findChild<QWidget*>("reasonSection"), nullptr);
}

TEST(DiskCard, SataDisksShowTheirTilesFindingsAndHistory) {
    for (const DiskInfo& disk :
         {fixtures::sataHealthyCable(), fixtures::sataCaution(), fixtures::sataDanger()}) {
        SCOPED_TRACE(disk.bsdName);
        DiskCard card(disk);
        const auto rows = Presentation::metrics(disk.outcome, L10n::currentLocale());
        ASSERT_FALSE(rows.empty());
        const auto tiles = card.findChildren<MetricTile*>();
        ASSERT_EQ(tiles.size(), qsizetype(rows.size()));
        QStringList texts = labelTexts(&card);
        for (const MetricRow& row : rows) {
            EXPECT_TRUE(texts.contains(QString::fromStdString(row.label))) << row.label;
            EXPECT_TRUE(texts.contains(QString::fromStdString(row.value))) << row.value;
        }
        const Assessment a = HealthJudge::assess(disk);
        for (std::size_t i = 0; i < a.findings.size(); ++i) {
            auto* icon = card.findChild<QWidget*>(QStringLiteral("finding%1").arg(i))
                             ->findChild<SymbolView*>("findingIcon");
            const Symbol expected = a.findings[i].isDanger()         ? Symbol::octagonFill
                                    : a.findings[i].affectsVerdict() ? Symbol::triangleFill
                                                                     : Symbol::infoCircle;
            EXPECT_EQ(icon->symbol(), expected);
        }
        EXPECT_EQ(card.findChild<QWidget*>("historySection") != nullptr, disk.history.has_value());
        // A SATA disk with a history plots its counters, titled as their tiles.
        QStringList plotted, expectedPlots;
        for (const TrendPlot* plot : card.findChildren<TrendPlot*>())
            plotted.append(plot->objectName());
        for (const TrendSeries& series : disk.trends) {
            if (!Trends::isPlottable(series)) continue;
            expectedPlots.append(QStringLiteral("trend-") + QString::fromStdString(series.key));
            const auto* plot = card.findChild<TrendPlot*>(expectedPlots.back());
            ASSERT_NE(plot, nullptr);
            EXPECT_TRUE(plot->accessibleName().startsWith(
                QString::fromStdString(Presentation::trendTitle(series))));
        }
        EXPECT_EQ(plotted, expectedPlots);
        EXPECT_EQ(card.findChild<QWidget*>("reasonSection"), nullptr);
    }
    // The cable finding leaves the disk healthy and is shown as information.
    const Assessment cable = HealthJudge::assess(fixtures::sataHealthyCable());
    EXPECT_EQ(cable.verdict, Verdict::healthy);
    ASSERT_EQ(cable.findings.size(), 1u);
    DiskCard card(fixtures::sataHealthyCable());
    EXPECT_EQ(card.findChild<QWidget*>("finding0")->findChild<SymbolView*>("findingIcon")->symbol(),
              Symbol::infoCircle);
}

TEST(DiskCard, ReadableDiskWithoutHistoryHasNoDivider) {
    DiskCard card(fixtures::dangerMediaErrors());
    EXPECT_FALSE(card.findChildren<MetricTile*>().isEmpty());
    EXPECT_EQ(card.findChild<QWidget*>("divider"), nullptr);
    EXPECT_EQ(card.findChild<QWidget*>("historySection"), nullptr);
}

TEST(DiskCard, DangerFindingsHaveTheOctagonOthersTheTriangleInTheVerdictColour) {
    for (const DiskInfo& disk : {fixtures::dangerMediaErrors(), fixtures::cautionWorn()}) {
        const Assessment assessment = HealthJudge::assess(disk);
        ASSERT_FALSE(assessment.findings.empty());
        DiskCard card(disk);
        for (std::size_t i = 0; i < assessment.findings.size(); ++i) {
            auto* line = card.findChild<QWidget*>(QStringLiteral("finding%1").arg(i));
            ASSERT_NE(line, nullptr);
            auto* icon = line->findChild<SymbolView*>("findingIcon");
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->symbol(), assessment.findings[i].isDanger() ? Symbol::octagonFill
                                                                        : Symbol::triangleFill);
            EXPECT_EQ(icon->color(), QWColor::verdictText(assessment.verdict));
        }
    }
}

TEST(DiskCard, DangerFixtureMixesBothKindsOfFinding) {
    // Guards the test above: it must see both icons.
    const Assessment a = HealthJudge::assess(fixtures::dangerMediaErrors());
    const bool anyDanger =
        std::any_of(a.findings.begin(), a.findings.end(), [](auto& f) { return f.isDanger(); });
    const bool anyOther =
        std::any_of(a.findings.begin(), a.findings.end(), [](auto& f) { return !f.isDanger(); });
    EXPECT_TRUE(anyDanger);
    EXPECT_TRUE(anyOther);
}

TEST(DiskCard, TitleRowUsesTheDriveSymbolOfItsConnection) {
    DiskCard builtIn(fixtures::healthyBuiltIn());
    DiskCard external(fixtures::unreadableUsbBridge());
    EXPECT_EQ(builtIn.findChild<SymbolView*>("driveSymbol")->symbol(), Symbol::internalDrive);
    EXPECT_EQ(external.findChild<SymbolView*>("driveSymbol")->symbol(), Symbol::externalDrive);
}

TEST(DiskCard, NextStepButtonsOpenTheirPages) {
    std::vector<std::string> opened;
    app::URLOpener saved = app::urlOpener();
    app::urlOpener() = [&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    };
    const DiskInfo disk = fixtures::dangerMediaErrors();
    DiskCard card(disk);
    std::vector<std::string> expected;
    for (const NextStep& step : NextSteps::steps(disk)) {
        if (!step.action) continue;
        const bool repair = *step.action == NextStep::Action::openAppleRepair;
        auto* button = card.findChild<QPushButton*>(repair ? "repairButton" : "backupButton");
        ASSERT_NE(button, nullptr);
        button->click();
        expected.push_back(repair ? NextSteps::appleRepairURL(L10n::preferredLanguage())
                                  : NextSteps::timeMachineSettingsURL());
    }
    app::urlOpener() = saved;
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace quenwick
