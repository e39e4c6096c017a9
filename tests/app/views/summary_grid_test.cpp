// The summary rows as a person sees them: verdict words in their colour, names wrapped before
// they are shortened, sizes and connections never cut, grid rows with even edges.
#include "app/views/summary_grid.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>

#include "app/main_window.h"
#include "app/theme/appearance.h"
#include "app/theme/qw_color.h"
#include "app/views/metric_tile.h"
#include "app/views/two_line_label.h"
#include "app_test_support.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// Forces light or dark appearance while it exists. The destructor passes nullopt to end the
// override.
struct ForcedAppearance {
    explicit ForcedAppearance(bool dark) { Appearance::instance().setOverride(dark); }
    ~ForcedAppearance() { Appearance::instance().setOverride(std::nullopt); }
};

// A worn fixture given a long list of six volume names, under a bsdName of its own.
DiskInfo manyVolumes() {
    DiskInfo disk = fixtures::cautionWorn();
    disk.bsdName = "nvme9n1";
    disk.volumeNames = {"Filesystem root", "home", "Backup", "Photo Library", "Music", "Projects"};
    return disk;
}

DiskInfo longModel(const char* model) {
    DiskInfo disk = fixtures::sataNotSupported();
    // The bsdName depends on the model's length mod 8. "ST2000DM008-2FR102" has 18 characters and
    // 18 % 8 = 2, so it becomes "sdr"; "WDC WD40EFRX-68N32N0" has 20 and becomes "sdt".
    disk.bsdName = std::string("sd") + char('p' + std::string(model).size() % 8);
    disk.productName = model;
    return disk;
}

TEST(SummaryRow, VerdictWordIsPaintedInTheVerdictColour) {
    for (const bool dark : {false, true}) {
        ForcedAppearance appearance(dark);
        for (const DiskInfo& disk : fixtures::all()) {
            SummaryRow row(disk);
            // Sized to the height the row asks for at 420 px, so the grab holds the whole row.
            row.resize(420, row.heightForWidth(420));
            row.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
            QWidget* label = row.findChild<QWidget*>(QStringLiteral("summaryVerdict"));
            ASSERT_NE(label, nullptr);
            const QImage image = row.grab().toImage();
            const Verdict verdict = HealthJudge::assess(disk).verdict;
            // The ink is read from the verdict label's own rectangle within the grabbed image.
            const QColor ink =
                testing::inkColor(image, label->geometry(), QWColor::verdictTint(verdict));
            // Any colour within a distance of 24 counts as the verdict text colour.
            EXPECT_LE(testing::colorDistance(ink, QWColor::verdictText(verdict)), 24)
                << disk.bsdName << (dark ? " dark " : " light ") << ink.name().toStdString()
                << " instead of " << QWColor::verdictText(verdict).name().toStdString();
        }
    }
}

TEST(SummaryRow, SizeAndConnectionAreShownWholeAtEveryWidth) {
    for (const char* language : {"en", "ja"}) {
        testing::LanguageScope scope(language);
        for (const DiskInfo& disk : {manyVolumes(), fixtures::unreadableUsbBridge(),
                                     fixtures::healthyBuiltIn(), longModel("ST2000DM008-2FR102")}) {
            // With the volumes removed, the subtitle is the tail that must always show whole.
            // Volumes may be shortened; size and connection may not.
            DiskInfo bare = disk;
            bare.volumeNames.clear();
            const QString tail = QString::fromStdString(SummaryRow::breakOnlyAtSeparators(
                Presentation::subtitle(bare, L10n::currentLocale())));
            SummaryRow row(disk);
            row.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
            auto* subtitle = row.findChild<TwoLineLabel*>(QStringLiteral("summarySubtitle"));
            ASSERT_NE(subtitle, nullptr);
            // Twelve widths from 260 to 700 px in steps of 40, with the row given the height it
            // asks for at each.
            for (int width = 260; width <= 700; width += 40) {
                row.resize(width, row.heightForWidth(width));
                // Joining marks aside, which the row adds to keep words whole.
                const QString shown = subtitle->shownText(subtitle->width()).remove(QChar(0x2060));
                EXPECT_TRUE(shown.endsWith(tail))
                    << language << " " << width << ": " << shown.toStdString();
                // The subtitle must also be tall enough for its text at its own width.
                EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
            }
        }
    }
}

// A window with the summary, at a width, laid out and drawn.
struct Shown {
    // store is declared before window, so the store is built before the window is constructed over
    // it.
    explicit Shown(std::vector<DiskInfo> disks, int width)
        : store(testing::returning(std::move(disks))), window(store) {
        testing::makeQuiet(store);
        window.resize(width, 760);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        store.rescan();
        EXPECT_TRUE(testing::waitFor([&] { return !store.isScanning(); }));
        // Lets the layouts queued by the scan's results run before anything is measured.
        QTest::qWait(100);
    }
    DiskStore store;
    MainWindow window;
};

TEST(SummaryGrid, ColumnsNeverCutTitlesOrWordsAndCellsOfARowLineUp) {
    std::vector<DiskInfo> disks = fixtures::all();
    disks.push_back(longModel("WDC WD40EFRX-68N32N0"));
    disks.push_back(manyVolumes());
    // Two languages, each at three widths: six windows, each built afresh.
    for (const auto& [language, width] :
         {std::pair{"en", 640}, std::pair{"en", 720}, std::pair{"en", 1200}, std::pair{"ja", 640},
          std::pair{"ja", 720}, std::pair{"ja", 1200}}) {
        SCOPED_TRACE(language);
        testing::LanguageScope scope(language);
        Shown shown(disks, width);
        const auto rows = shown.window.findChildren<SummaryRow*>();
        // One summary row per disk, including the two added above.
        ASSERT_EQ(rows.size(), qsizetype(disks.size()));
        for (SummaryRow* row : rows) {
            auto* title = row->findChild<TwoLineLabel*>(QStringLiteral("summaryTitle"));
            // A title may wrap, but it must never be shortened at the column width it was given.
            EXPECT_FALSE(title->isShortened(title->width()))
                << width << ": " << title->shownText(title->width()).toStdString();
            // At 1200 pixels four columns broke "Thunderbolt or PCI Ex" "press".
            auto* subtitle = row->findChild<TwoLineLabel*>(QStringLiteral("summarySubtitle"));
            EXPECT_FALSE(subtitle->breaksAWord(subtitle->width()))
                << width << ": " << subtitle->shownText(subtitle->width()).toStdString();
            // Japanese picked four columns at 1200 and showed "B… · 500 GB" for "Backup".
            EXPECT_TRUE(subtitle->keepsFirstWord(subtitle->width()))
                << width << ": " << subtitle->shownText(subtitle->width()).toStdString();
        }
        // Cells side by side share their top and their height.
        for (SummaryRow* a : rows)
            for (SummaryRow* b : rows)
                if (a->y() == b->y()) {
                    EXPECT_EQ(a->height(), b->height()) << width;
                }
        // The same equal-height check applies to the tiles inside each grid named "metricTiles".
        for (auto* grid : shown.window.findChildren<QWidget*>(QStringLiteral("metricTiles"))) {
            const auto tiles = grid->findChildren<MetricTile*>();
            for (MetricTile* a : tiles)
                for (MetricTile* b : tiles)
                    if (a->y() == b->y()) {
                        EXPECT_EQ(a->height(), b->height()) << width;
                    }
        }
    }
}

}  // namespace
}  // namespace quenwick
