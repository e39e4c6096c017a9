// Wrapping text must never be cut off, at the narrowest and at a wide window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

class Layout : public ::testing::TestWithParam<int> {};

TEST_P(Layout, EveryLabelHasTheHeightItsTextNeedsAndStaysInsideItsParent) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    window.resize(GetParam(), 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    store.rescan();
    ASSERT_TRUE(testing::waitFor([&] { return !store.isScanning(); }));
    QTest::qWait(300);
    ASSERT_EQ(window.width(), GetParam());

    int checked = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
        ++checked;
        const QString what = label->objectName() + ": " + label->text();
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what.toStdString();
        else
            EXPECT_GE(label->width(), label->sizeHint().width()) << what.toStdString();
        // Inside its parent, and the parent inside the scrolled column.
        const QRect inParent = label->geometry();
        EXPECT_TRUE(label->parentWidget()->rect().contains(inParent)) << what.toStdString();
    }
    EXPECT_GT(checked, 50);

    // Nothing wider than the visible column: no horizontal clipping.
    auto* scroll = window.findChild<QScrollArea*>("scroll");
    auto* column = scroll->widget();
    EXPECT_LE(column->width(), scroll->viewport()->width());
    for (QWidget* card : column->findChildren<QWidget*>(QRegularExpression("^card-"))) {
        const QRect r(card->mapTo(column, QPoint(0, 0)), card->size());
        EXPECT_LE(r.right(), column->width() - 24) << card->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Layout, ::testing::Values(640, 1200));

}  // namespace
}  // namespace quenwick
