/*
 * Tests ContentView over a DiskStore fed by test scans: returning finishes with a fixed list, and
 * ControlledScan holds each scan until release. Fixture shows the view at 720×760 and records
 * clipboard writes instead of touching the system clipboard. Cards are built in stages: enough to
 * fill the visible area first and the rest afterwards, or all at once when the view is hidden or a
 * summary row needs its card. scanAndWait waits for both the scan and those later cards. The tests
 * also cover the notices, button states, copy feedback timing, keyboard focus and the
 * QWK_SCROLL_TO_END switch.
 */
#include "app/views/content_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>

#include "app/disk_store.h"
#include "app/theme/qw_buttons.h"
#include "app/views/access_keys.h"
#include "app/views/disk_card.h"
#include "app/views/summary_grid.h"
#include "app_test_support.h"
#include "core/base/dev_hooks.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

using namespace std::chrono_literals;

namespace quenwick {
namespace {

using testing::ControlledScan;
using testing::waitFor;

// Looks up the localised text for a key in the current language, as a QString, so a check passes
// in whichever language the test runs.
QString text(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

struct Fixture {
    // store is declared before view, so it is built first and destroyed last; the view is handed a
    // store that already exists and outlives it.
    explicit Fixture(DiskStore::ScanFunction scan) : store(std::move(scan)), view(store) {
        testing::makeQuiet(store);
        store.setClipboardWriter([this](const QString& t) {
            ++clipboardWrites;
            clipboard = t;
        });
        view.resize(720, 760);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    template <typename T>
    T* find(const QString& name) const {
        return view.findChild<T*>(name);
    }
    // The view's pending cards are part of "done"; waiting for the scan alone would leave cards
    // still to be built.
    void scanAndWait() {
        store.rescan();
        ASSERT_TRUE(waitFor([&] { return !store.isScanning() && !view.hasPendingCards(); }));
    }
    int cardCount() const { return int(view.findChildren<DiskCard*>().size()); }

    DiskStore store;
    ContentView view;
    int clipboardWrites = 0;
    QString clipboard;
};

// With nothing listed there is nothing to copy, but a new check can still be started.
TEST(ContentView, NoDisksNotScanningShowsTheEmptyNoticeAndDisablesCopy) {
    Fixture f(testing::returning({}));
    f.scanAndWait();
    EXPECT_TRUE(f.find<QWidget>("emptyNotice")->isVisible());
    EXPECT_FALSE(f.find<QWidget>("scanningNotice")->isVisible());
    EXPECT_FALSE(f.find<QWidget>("summary")->isVisible());
    EXPECT_TRUE(f.find<QWidget>("footer")->isVisible());
    EXPECT_EQ(f.cardCount(), 0);
    EXPECT_FALSE(f.find<QPushButton>("copyButton")->isEnabled());
    EXPECT_TRUE(f.find<QPushButton>("rescanButton")->isEnabled());
}

TEST(ContentView, ScanningWithNoDisksShowsProgressThenTheSlowText) {
    ControlledScan scan;
    Fixture f(scan.function());
    // A 40 ms threshold lets the store turn slow while ControlledScan is still holding the scan.
    f.store.setSlowAfter(40ms);
    f.store.rescan();
    auto* notice = f.find<QWidget>("scanningNotice");
    auto* label = f.find<QLabel>("scanningText");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(f.find<QWidget>("emptyNotice")->isVisible());
    EXPECT_EQ(label->text(), text("scan.running"));
    ASSERT_TRUE(waitFor([&] { return f.store.isSlow(); }));
    EXPECT_EQ(label->text(), text("scan.slow"));
    // Releasing with an empty list ends the scan, which hides the scanning notice and shows the
    // empty one.
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning(); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(f.find<QWidget>("emptyNotice")->isVisible());
}

TEST(ContentView, OneDiskHasNoSummary) {
    Fixture f(testing::returning({fixtures::healthyBuiltIn()}));
    f.scanAndWait();
    EXPECT_FALSE(f.find<QWidget>("summary")->isVisible());
    EXPECT_EQ(f.cardCount(), 1);
    // Cards are named "card-" plus the disk id.
    EXPECT_NE(f.find<DiskCard>("card-nvme0n1"), nullptr);
}

TEST(ContentView, TwoOrMoreDisksHaveOneSummaryRowEach) {
    Fixture f(testing::returning(fixtures::all()));
    f.scanAndWait();
    auto* summary = f.find<QWidget>("summary");
    EXPECT_TRUE(summary->isVisible());
    const auto rows = summary->findChildren<SummaryRow*>();
    ASSERT_EQ(rows.size(), qsizetype(fixtures::all().size()));
    EXPECT_EQ(f.cardCount(), int(fixtures::all().size()));
    // In list order.
    EXPECT_EQ(rows[0]->diskId(), "nvme0n1");
    // Rows follow the list order, from nvme0n1 first to sdb sixth.
    EXPECT_EQ(rows[5]->diskId(), "sdb");
}

TEST(ContentView, CardsBelowTheVisibleAreaFollowOnceTheFirstArePainted) {
    const std::vector<DiskInfo> disks = fixtures::all();
    Fixture f(testing::returning(disks));
    // The count is taken when disksChanged fires, before any later cards are built; -1 means the
    // signal never came.
    int builtWhenListed = -1;
    QObject::connect(&f.store, &DiskStore::disksChanged, &f.view,
                     [&] { builtWhenListed = f.cardCount(); });
    f.store.rescan();
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning(); }));
    // Enough to fill the 760 pixels, not all six.
    EXPECT_GE(builtWhenListed, 1);
    // At least one but not all six: the rest are built only after the first ones have been
    // painted.
    EXPECT_LT(builtWhenListed, int(disks.size()));
    ASSERT_TRUE(waitFor([&] { return !f.view.hasPendingCards(); }, 1000));
    QStringList names;
    for (DiskCard* card : f.view.findChildren<DiskCard*>()) {
        names << card->objectName();
        EXPECT_TRUE(card->isVisible()) << card->objectName().toStdString();
    }
    QStringList expected;
    for (const DiskInfo& disk : disks) expected << QStringLiteral("card-") + disk.id().c_str();
    EXPECT_EQ(names, expected);
}

TEST(ContentView, AViewMadeTallerBeforeTheRestAreBuiltFillsItsNewHeight) {
    Fixture f(testing::returning(fixtures::all()));
    int before = -1;
    int after = -1;
    QObject::connect(&f.store, &DiskStore::disksChanged, &f.view, [&] {
        before = f.cardCount();
        // Making the view taller inside the signal must build more cards at once, instead of
        // leaving the new space empty until the deferred ones arrive.
        f.view.resize(720, 3000);
        after = f.cardCount();
    });
    f.store.rescan();
    ASSERT_TRUE(waitFor([&] { return after >= 0; }));
    EXPECT_GT(after, before);
}

TEST(ContentView, AViewNotShownBuildsEveryCardAtOnce) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    ContentView view(store);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    // A view that is not shown has no visible area to fill first, so nothing stays pending.
    EXPECT_FALSE(view.hasPendingCards());
    EXPECT_EQ(view.findChildren<DiskCard*>().size(), qsizetype(fixtures::all().size()));
}

TEST(ContentView, ACardNotBuiltYetIsBuiltWhenItsSummaryRowIsPressed) {
    Fixture f(testing::returning(fixtures::all()));
    bool scrolled = false;
    QObject::connect(&f.store, &DiskStore::disksChanged, &f.view, [&] {
        ASSERT_TRUE(f.view.hasPendingCards());
        // sdb has not been built yet at this point. Scrolling to it must first build the pending
        // cards and then scroll.
        f.view.scrollToCard(QStringLiteral("sdb"), false);
        scrolled = true;
    });
    f.store.rescan();
    ASSERT_TRUE(waitFor([&] { return scrolled; }));
    EXPECT_FALSE(f.view.hasPendingCards());
    auto* card = f.find<QWidget>("card-sdb");
    ASSERT_NE(card, nullptr);
    QScrollBar* bar = f.view.scrollArea()->verticalScrollBar();
    const int cardTop = card->mapTo(f.view.scrollArea()->widget(), QPoint(0, 0)).y();
    EXPECT_GT(bar->value(), 0);
    // A card near the end cannot reach the top: when cardTop is 2400 and the maximum is 1800, the
    // bar stops at 1800.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), cardTop));
}

TEST(ContentView, PressingASummaryRowBringsItsCardToTheTop) {
    Fixture f(testing::returning(fixtures::all()));
    f.scanAndWait();
    QTest::qWait(50);  // let the new cards be laid out
    auto* row = f.find<SummaryRow>("summary-sdb");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QScrollBar* bar = f.view.scrollArea()->verticalScrollBar();
    auto* card = f.find<QWidget>("card-sdb");
    const int cardTop = card->mapTo(f.view.scrollArea()->widget(), QPoint(0, 0)).y();
    const int expected = std::min(bar->maximum(), cardTop);
    ASSERT_GT(expected, 0);
    // Animated: not there at once, there shortly.
    EXPECT_LT(bar->value(), expected);
    ASSERT_TRUE(waitFor([&] { return bar->value() == expected; }, 3000));
}

TEST(ContentView, RescanWithDisksListedKeepsTheCardsAndDisablesBothButtons) {
    ControlledScan scan;
    Fixture f(scan.function());
    f.store.rescan();
    scan.release(fixtures::all());
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning() && !f.view.hasPendingCards(); }));
    const auto before = f.view.findChildren<DiskCard*>();
    EXPECT_TRUE(f.find<QPushButton>("copyButton")->isEnabled());

    f.store.rescan();
    // started() reaching 2 means the second scan is under way but still held.
    ASSERT_TRUE(waitFor([&] { return scan.started() == 2; }));
    EXPECT_FALSE(f.find<QPushButton>("copyButton")->isEnabled());
    EXPECT_FALSE(f.find<QPushButton>("rescanButton")->isEnabled());
    // While cards are listed, a rescan leaves them on screen instead of covering them with the
    // scanning notice.
    EXPECT_FALSE(f.find<QWidget>("scanningNotice")->isVisible());
    EXPECT_EQ(f.view.findChildren<DiskCard*>(), before);
    for (DiskCard* card : before) EXPECT_TRUE(card->isVisible());

    scan.release(fixtures::all());
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning(); }));
    // The same list: the very same cards stay.
    EXPECT_EQ(f.view.findChildren<DiskCard*>(), before);
    EXPECT_TRUE(f.find<QPushButton>("rescanButton")->isEnabled());
}

// The keyboard's focus goes where the action took the eyes: to the chosen card's heading, and
// back to Check Again once the check it started is over.
TEST(ContentView, FocusFollowsTheKeyboardsAction) {
    ControlledScan scan;
    Fixture f(scan.function());
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    auto* rescan = f.find<QPushButton>("rescanButton");
    rescan->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rescan, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    scan.release(fixtures::all());
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning() && !f.view.hasPendingCards(); }));
    // The rescan was started from the keyboard, so focus must return to its button once the check
    // is over.
    EXPECT_EQ(QApplication::focusWidget(), rescan);

    auto* row = f.find<SummaryRow>("summary-sdb");
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Space);
    // Space on the row must move focus to the title of the card it scrolls to, not just scroll.
    auto* title = f.find<QWidget>("card-sdb")->findChild<QWidget*>("diskTitle");
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == title; }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("(none)"));
    // Tab goes on from the card, not from the summary row far above it.
    QTest::keyClick(title, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->objectName().startsWith(QStringLiteral("summary-")))
        << next->objectName().toStdString();
}

TEST(ContentView, RescanButtonStartsAScan) {
    ControlledScan scan;
    Fixture f(scan.function());
    QTest::mouseClick(f.find<QPushButton>("rescanButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    EXPECT_TRUE(f.store.isScanning());
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning(); }));
}

TEST(ContentView, CopyButtonShowsCopiedAndEachPressResetsOnItsOwn) {
    Fixture f(testing::returning({fixtures::healthyBuiltIn()}));
    f.view.setCopiedResetAfter(300ms);
    f.scanAndWait();
    auto* copy = f.find<QPushButton>("copyButton");
    // The button text carries an access-key '&', so it is compared through AccessKeys::plain.
    EXPECT_EQ(AccessKeys::plain(copy->text()), text("button.copyReport"));

    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(f.clipboardWrites, 1);
    // The written report names the disk id.
    EXPECT_TRUE(f.clipboard.contains(QStringLiteral("nvme0n1")));
    EXPECT_EQ(AccessKeys::plain(copy->text()), text("button.copied"));
    EXPECT_TRUE(f.view.justCopied());

    QTest::qWait(150);
    QTest::mouseClick(copy, Qt::LeftButton);  // the second press does not postpone the first reset
    EXPECT_EQ(f.clipboardWrites, 2);
    // The reset is timed from the first press at about 300 ms, which waitFor reaches within its 1
    // s limit.
    ASSERT_TRUE(waitFor([&] { return !f.view.justCopied(); }, 1000));
    EXPECT_EQ(AccessKeys::plain(copy->text()), text("button.copyReport"));
}

TEST(ContentView, CopiedResetFollowsTheFirstPress) {
    Fixture f(testing::returning({fixtures::healthyBuiltIn()}));
    f.view.setCopiedResetAfter(400ms);
    f.scanAndWait();
    auto* copy = f.find<QPushButton>("copyButton");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(copy, Qt::LeftButton);
    QTest::qWait(200);
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.view.justCopied(); }, 2000));
    // Reset by the first press's task at ~400 ms, well before the second's ~600 ms.
    EXPECT_LT(clock.elapsed(), 560);
}

TEST(ContentView, DevelopmentScrollToEndActsOnlyWhenTheVariableIsOne) {
    // An empty value means the variable is unset: the lambda returns nullopt, as for any other
    // name.
    for (const char* value : {"1", "yes", ""}) {
        SCOPED_TRACE(value);
        Fixture f(testing::returning(fixtures::all()));
        const std::string v = value;
        f.view.setEnvironment([v](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "QWK_SCROLL_TO_END" && !v.empty()) return v;
            return std::nullopt;
        });
        f.scanAndWait();
        QScrollBar* bar = f.view.scrollArea()->verticalScrollBar();
        QTest::qWait(50);
        // Only "1" scrolls to the end, which puts the footer's bottom edge on the viewport's
        // bottom edge; "yes" leaves the view at the top.
        if (v == "1") {
            ASSERT_GT(bar->maximum(), 0);
            auto* footer = f.find<QWidget>("footer");
            const QPoint bottom =
                footer->mapTo(f.view.scrollArea()->viewport(), QPoint(0, footer->height()));
            EXPECT_EQ(bottom.y(), f.view.scrollArea()->viewport()->height());
        } else {
            EXPECT_EQ(bar->value(), 0);
        }
    }
}

TEST(ContentView, WithTheSwitchOffTheRealEnvironmentChangesNothing) {
    // This test sets the real variable, so it means something only in builds where DevHooks are
    // off.
    if (DevHooks::enabled()) GTEST_SKIP() << "this build has the development switch on";
    qputenv("QWK_SCROLL_TO_END", "1");
    Fixture f(testing::returning(fixtures::all()));
    f.scanAndWait();
    QTest::qWait(50);
    EXPECT_EQ(f.view.scrollArea()->verticalScrollBar()->value(), 0);
    // Unsets the variable so it does not reach tests that run later in this process.
    qunsetenv("QWK_SCROLL_TO_END");
}

}  // namespace
}  // namespace quenwick
