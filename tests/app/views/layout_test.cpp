// Wrapping text must never be cut off, at the narrowest and at a wide window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextLayout>
#include <map>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/metric_tile.h"
#include "app/views/text_label.h"
#include "app_test_support.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// The parameter is the window width in pixels. The height stays at 760, so only the horizontal
// room changes between runs.
class Layout : public ::testing::TestWithParam<int> {};

// Builds the main window over every fixture disk and waits for a full scan to finish. It then
// measures each visible label that has text, and each card against the scrolled column.
TEST_P(Layout, EveryLabelHasTheHeightItsTextNeedsAndStaysInsideItsParent) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    window.resize(GetParam(), 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    store.rescan();
    ASSERT_TRUE(testing::waitFor([&] { return !store.isScanning(); }));
    // The scan can finish before the layouts it queued have run, so 300 ms of event processing
    // comes before any size is read.
    QTest::qWait(300);
    // Without this check, a window that refused the asked width would pass while testing some
    // other width.
    ASSERT_EQ(window.width(), GetParam());

    int checked = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        ++checked;
        const QString what = label->objectName() + ": " + label->text();
        // A wrapping label must be as tall as its text needs at its own width. A single-line label
        // must be as wide as its size hint, or its text is cut.
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
        else
            EXPECT_GE(label->width(), label->sizeHint().width()) << what.toStdString();
        // Inside its parent, and the parent inside the scrolled column.
        const QRect inParent = label->geometry();
        // The parent's rect starts at 0,0, which is the same coordinate system as the label's
        // geometry.
        EXPECT_TRUE(label->parentWidget()->rect().contains(inParent)) << what.toStdString();
    }
    // A window that built only a few labels would check almost nothing, so too small a count fails
    // here.
    EXPECT_GT(checked, 50);

    // Nothing wider than the visible column: no horizontal clipping.
    auto* scroll = window.findChild<QScrollArea*>("scroll");
    auto* column = scroll->widget();
    EXPECT_LE(column->width(), scroll->viewport()->width());
    // Cards are found at any depth under the column by the "card-" prefix of their object name.
    for (QWidget* card : column->findChildren<QWidget*>(QRegularExpression("^card-"))) {
        const QRect r(card->mapTo(column, QPoint(0, 0)), card->size());
        // QRect::right() is left + width − 1. In a 700 px column, a card must end by x = 676,
        // which leaves 24 px clear on the right.
        EXPECT_LE(r.right(), column->width() - 24) << card->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Layout, ::testing::Values(640, 1200));

// How many lines a label's text takes at its width, laid out as the label lays it out.
int lineCount(const QLabel& label) {
    // Lays the text out as one word-wrapped paragraph in the label's font. Each line gets the full
    // label width; the label's margins and indents are not subtracted.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // createLine returns an invalid line once all the text is placed, so the loop counts exactly
    // the lines needed.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The parameters are a language code and a window width. Combine runs every pair, six in all.
class TileRows : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(TileRows, TilesOfARowShareTheirHeightAndValuesKeepToOneLine) {
    const auto [language, width] = GetParam();
    testing::LanguageScope scope(language);
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    window.resize(width, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    store.rescan();
    ASSERT_TRUE(testing::waitFor([&] { return !store.isScanning(); }));
    QTest::qWait(300);
    ASSERT_EQ(window.width(), width);

    int tiles = 0, rowsOfMany = 0;
    for (QWidget* card : window.findChildren<QWidget*>(QRegularExpression("^card-"))) {
        // The rendered tiles of a card by the top edge of their row.
        std::map<int, std::vector<const MetricTile*>> rows;
        for (const MetricTile* tile : card->findChildren<MetricTile*>()) {
            if (!tile->isVisibleTo(&window)) continue;
            rows[tile->mapTo(card, QPoint(0, 0)).y()].push_back(tile);
            ++tiles;
            const auto* value = tile->findChild<TextLabel*>(QStringLiteral("value"));
            ASSERT_NE(value, nullptr);
            // A value that wraps onto a second line at this width fails here.
            EXPECT_EQ(lineCount(*value), 1)
                << value->plainText().toStdString() << " in " << value->width() << " px";
        }
        for (const auto& [top, row] : rows) {
            // Counting rows of two or more tiles stops the height check from passing only because
            // every tile sits alone.
            if (row.size() > 1) ++rowsOfMany;
            for (const MetricTile* tile : row)
                EXPECT_EQ(tile->height(), row.front()->height())
                    << card->objectName().toStdString() << " " << tile->objectName().toStdString()
                    << " beside " << row.front()->objectName().toStdString();
        }
    }
    EXPECT_GT(tiles, 10);
    EXPECT_GT(rowsOfMany, 3);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndWidths, TileRows,
                         ::testing::Combine(::testing::Values("en", "ja"),
                                            ::testing::Values(640, 720, 1200)));

}  // namespace
}  // namespace quenwick
