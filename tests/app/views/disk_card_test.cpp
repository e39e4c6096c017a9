/*
 * Tests the parts of a disk card: GaugeBar geometry, painted pixels and contrast, MetricTile's
 * split of a value into a figure and a trailing remark, and DiskCard's sections for each fixture
 * disk. Most expectations come from the same core functions the card is built from, such as
 * Presentation, HealthJudge, NextSteps and Trends. A test therefore checks that the card shows
 * what those functions produce, not fixed strings. labelTexts gathers what a section shows so that
 * tests can look up strings in it.
 */
#include "app/views/disk_card.h"
#include "app/views/trend_plot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "app/commands/url_seam.h"
#include "app/theme/appearance.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/gauge_bar.h"
#include "app/views/metric_tile.h"
#include "app/views/next_steps_view.h"
#include "app/views/text_label.h"
#include "app_test_support.h"
#include "core/health/health_judge.h"
#include "core/history/trends.h"
#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// Collects the plain text of every TextLabel below parent, at any depth.
QStringList labelTexts(const QWidget* parent) {
    QStringList texts;
    for (const TextLabel* label : parent->findChildren<TextLabel*>()) texts << label->plainText();
    return texts;
}

TEST(GaugeBar, FillGeometry) {
    // Any non-zero fill gets at least 8 px: 0.01 of 300 would be 3 px and is raised to 8, while
    // zero stays 0.
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.0, 300), 0.0);
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.01, 300), 8.0);  // 3 would be too thin to see
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(0.5, 300), 150.0);
    EXPECT_DOUBLE_EQ(GaugeBar::fillWidth(1.0, 300), 300.0);
}

TEST(GaugeBar, MarkerStaysInsideTheBar) {
    // The expected values fit a 3-px marker. At 1.0 it starts at 300 − 3 = 297, so its right edge
    // meets the end of the bar. At 0.5 it starts at 150 − 1.5 = 148.5, so it is centred on its
    // position.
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
    // A bar filled to 0 must not have one fill-coloured pixel across the row, apart from the last
    // few, where the marker sits.
    for (int x = 0; x < 290; ++x) ASSERT_NE(image.pixelColor(x, mid), fill) << x;
    EXPECT_EQ(image.pixelColor(298, 0), marker);  // the marker at 1.0 ends on the last pixel
    EXPECT_NE(image.pixelColor(296, 0), marker);

    // 0.01 gives the 8-px minimum fill, so pixel 5 is filled and pixel 12 is not. The marker at 0
    // covers pixels 0 to 2.
    GaugeBar small(Gauge(0.01, 0.0));
    small.resize(300, GaugeBar::markerHeight);
    const QImage smallImage = small.grab().toImage();
    EXPECT_EQ(smallImage.pixelColor(1, 0), marker);  // the marker at 0 starts on the first pixel
    EXPECT_EQ(smallImage.pixelColor(5, mid), fill);
    EXPECT_NE(smallImage.pixelColor(12, mid), fill);
}

// Relative luminance of an sRGB colour: each channel is linearised (divided by 12.92 at or below
// 0.04045, otherwise raised to the power 2.4) and weighted. The weights add up to 1, so white
// gives 1 and black gives 0.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The ratio does not depend on the order of the arguments and runs from 1 to 21; black on white
// gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// WCAG asks 3:1 for the parts of a graphic a person needs to see: the track against the tile,
// the threshold tick against the fill and the track around it. Measured on painted pixels, on
// the tile's own background, in both appearances.
TEST(GaugeBar, TrackAndTickStandOutThreeToOneInBothAppearances) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Forces each appearance in turn; the reset after the loop returns later tests to the
        // system's appearance.
        Appearance::instance().setOverride(dark);
        // The tick on the fill (at 0.3 of a bar filled to 0.6), and on the empty track.
        for (const double marker : {0.3, 0.8}) {
            GaugeBar bar(Gauge(0.6, marker));
            bar.resize(300, GaugeBar::markerHeight);
            // Rendering onto an image already filled with the tile colour measures any translucent
            // paint as it looks on the tile.
            QImage image(bar.size(), QImage::Format_ARGB32);
            const QColor tile = QWColor::tileBackground();
            image.fill(tile);
            bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const int mid = image.height() / 2;
            // The tick's rounded left edge: 0.3 gives 88.5, which rounds to 89, on the fill, which
            // ends at 180; 0.8 gives 238.5, which rounds to 239, on the track.
            const int left = int(std::round(GaugeBar::markerLeft(marker, 300)));
            // x = 295 is past both the fill and the tick, so it is bare track; x = 10 is inside
            // the fill.
            const QColor track = image.pixelColor(295, mid);
            const QColor fill = image.pixelColor(10, mid);
            const QColor core = image.pixelColor(left + 1, mid);
            const QColor edge = image.pixelColor(left - 1, mid);
            const QColor beside = image.pixelColor(left - 4, mid);  // fill or track
            const QColor top = image.pixelColor(left + 1, 0);       // the tick above the bar
            EXPECT_GE(contrast(track, tile), 3.0) << track.name().toStdString();
            EXPECT_GE(contrast(fill, tile), 3.0) << fill.name().toStdString();
            EXPECT_GE(contrast(edge, beside), 3.0)
                << edge.name().toStdString() << " on " << beside.name().toStdString();
            EXPECT_GE(contrast(top, tile), 3.0) << top.name().toStdString();
            EXPECT_GE(contrast(core, edge), 3.0) << core.name().toStdString();
        }
    }
    Appearance::instance().setOverride(std::nullopt);
}

// A closing bracketed remark, in ASCII or full-width parentheses, is split off as the note. A
// bracket at the start or in the middle leaves the value whole.
TEST(MetricTile, TheFigureAloneInTheBigFontItsRemarkOnTheCaptionLine) {
    const struct {
        const char* value;
        const char* figure;
        const char* note;
    } cases[] = {
        {"100% (warns below 10%)", "100%", "warns below 10%"},
        {"4,120 hours (about 172 days)", "4,120 hours", "about 172 days"},
        {"100%（10% 未満で警告）", "100%", "10% 未満で警告"},
        {"40,211 時間（約 1,675 日）", "40,211 時間", "約 1,675 日"},
        {"38 °C", "38 °C", ""},
        {"(none)", "(none)", ""},                    // a bracket at the start is the whole value
        {"12 (of 40) left", "12 (of 40) left", ""},  // not a closing remark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MetricTile::split(QString::fromUtf8(c.value)),
                  (MetricTile::Split{QString::fromUtf8(c.figure), QString::fromUtf8(c.note)}))
            << c.value;
    }
    // On a tile: the figure in the value font, the remark in the caption's.
    MetricTile tile(
        MetricRow{"spare", "Reserve space", "100% (warns below 10%)", "Help.", Gauge(1.0, 0.1)});
    EXPECT_EQ(tile.findChild<TextLabel*>("value")->plainText(), QStringLiteral("100%"));
    auto* note = tile.findChild<TextLabel*>("valueNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->plainText(), QStringLiteral("warns below 10%"));
    // The remark is set in the secondary font's pixel size.
    EXPECT_EQ(note->font().pixelSize(), QWFont::secondary().pixelSize());
}

// Duplicates are dropped and the first occurrences keep their order; an empty list stays empty.
TEST(DiskCard, UniqueKeepsFirstOccurrences) {
    EXPECT_EQ(DiskCard::unique({"a", "b", "a", "c", "b"}),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(DiskCard::unique({}), std::vector<std::string>{});
}

TEST(DiskCard, UnreadableDiskShowsItsReasonAndNoTilesEvenWithHistory) {
    const DiskInfo disk = fixtures::unreadableNeedsAdmin();
    // The fixture has a history, so its absence on the card comes from the disk being unreadable,
    // not from missing data.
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
    // The reason comes first, then its details, with repeats removed; the card's lines must match
    // that list in order, so the reason appears only once.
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
    // History lines are compared after removing repeats, the same way the card removes them.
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
            // Each value is split as its tile splits it; the note is looked for only when the
            // value has one.
            const auto parts = MetricTile::split(QString::fromStdString(row.value));
            EXPECT_TRUE(texts.contains(parts.figure)) << row.value;
            if (!parts.note.isEmpty()) {
                EXPECT_TRUE(texts.contains(parts.note)) << row.value;
            }
        }
        const Assessment a = HealthJudge::assess(disk);
        for (std::size_t i = 0; i < a.findings.size(); ++i) {
            auto* icon = card.findChild<QWidget*>(QStringLiteral("finding%1").arg(i))
                             ->findChild<SymbolView*>("findingIcon");
            // Danger findings get the octagon, other findings that change the verdict the
            // triangle, and the rest the information circle.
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
    // The fixture holds exactly one finding, and it leaves the verdict healthy.
    EXPECT_EQ(cable.verdict, Verdict::healthy);
    ASSERT_EQ(cable.findings.size(), 1u);
    DiskCard card(fixtures::sataHealthyCable());
    EXPECT_EQ(card.findChild<QWidget*>("finding0")->findChild<SymbolView*>("findingIcon")->symbol(),
              Symbol::infoCircle);
}

TEST(DiskCard, ACableNoteStandsUnderItsOwnHeadingWithItsOwnStep) {
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        testing::LanguageScope scope(language);
        DiskCard card(fixtures::sataHealthyCable());
        // The cable finding stands under the notes heading, not the findings heading. It has its
        // own step next to the healthy-disk step, and the plain "nothing to do" line is left out.
        EXPECT_EQ(card.findChild<QWidget*>("findingsHeading"), nullptr);
        auto* heading = card.findChild<TextLabel*>("notesHeading");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->plainText().toStdString(), L10n::text("label.note"));
        EXPECT_NE(card.findChild<QWidget*>("step-next.checkCable"), nullptr);
        EXPECT_NE(card.findChild<QWidget*>("step-next.healthy.disk"), nullptr);
        EXPECT_FALSE(
            labelTexts(&card).contains(QString::fromStdString(L10n::text("next.healthy"))));
    }
}

TEST(DiskCard, NoFindingStandsBesideNothingToDoAndEachNamesItsSeverity) {
    std::vector<DiskInfo> disks = fixtures::all();
    for (const DiskInfo& disk : fixtures::sata()) disks.push_back(disk);
    int named = 0;
    for (const DiskInfo& disk : disks) {
        SCOPED_TRACE(disk.bsdName);
        DiskCard card(disk);
        const Assessment a = HealthJudge::assess(disk);
        const auto lines = card.findChildren<TextLabel*>("findingText");
        ASSERT_EQ(lines.size(), qsizetype(a.findings.size()));
        for (const TextLabel* line : lines) {
            // Each finding line's parent carries its severity as an integer property; the line's
            // accessible name states that severity before the text.
            const auto severity =
                Presentation::Severity(line->parentWidget()->property("severity").toInt());
            EXPECT_EQ(line->accessibleName().toStdString(),
                      L10n::text("a11y.labelled", {Presentation::severityName(severity),
                                                   line->plainText().toStdString()}));
            ++named;
        }
        const bool nothingToDo =
            labelTexts(&card).contains(QString::fromStdString(L10n::text("next.healthy")));
        // "Nothing to do" appears exactly when the verdict is healthy and there are no findings at
        // all.
        EXPECT_EQ(nothingToDo, a.verdict == Verdict::healthy && a.findings.empty());
    }
    // Counted over every disk; fewer than five lines would leave most severities unchecked.
    EXPECT_GE(named, 5);  // the fixtures must hold findings of every kind for this to mean much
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
            // Every icon takes the colour of the card's overall verdict, not one for its own
            // finding.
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
    // The recorder reports every open as successful and keeps the URIs in order; the saved opener
    // is put back before the checks.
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
        // The button is chosen by the step's action: repairButton for the repair step,
        // backupButton for any other step with an action.
        auto* button = card.findChild<QPushButton*>(repair ? "repairButton" : "backupButton");
        ASSERT_NE(button, nullptr);
        button->click();
        expected.push_back(repair ? NextSteps::appleRepairURL(L10n::preferredLanguage())
                                  : NextSteps::timeMachineSettingsURL());
    }
    app::urlOpener() = saved;
    // Without at least one step that has an action, the comparison would pass with two empty
    // lists.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace quenwick
