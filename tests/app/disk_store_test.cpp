/*
 * Tests DiskStore, which runs a scan function on a worker thread and publishes the result on the
 * main thread through disksChanged, isScanningChanged and isSlowChanged. ControlledScan blocks the
 * scan until released, which shows that a rescan during a scan is dropped, that the event loop
 * keeps running meanwhile, and in what order the flags clear. Other tests pass scan functions that
 * return at once to check change detection, the history store hand-off and the copied report.
 */
#include "app/disk_store.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "app_test_support.h"
#include "fixture_disks.h"

using namespace std::chrono_literals;

namespace quenwick {
namespace {

using testing::ControlledScan;
using testing::waitFor;

TEST(DiskStore, StartsIdleAndEmpty) {
    DiskStore store(testing::returning({}));
    EXPECT_TRUE(store.disks().empty());
    EXPECT_FALSE(store.isScanning());
    EXPECT_FALSE(store.isSlow());
}

// Extra rescans while one scan is blocked emit no scanning change and start no second scan.
TEST(DiskStore, RescanDuringAScanStartsNothing) {
    ControlledScan scan;
    DiskStore store(scan.function());
    testing::makeQuiet(store);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    QSignalSpy scanningSpy(&store, &DiskStore::isScanningChanged);
    store.rescan();
    store.rescan();
    // One event-loop pass so any queued signal from the extra rescans would reach the spy.
    QCoreApplication::processEvents();
    EXPECT_EQ(scanningSpy.count(), 0);
    EXPECT_TRUE(store.isScanning());

    scan.release({fixtures::healthyBuiltIn()});
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    EXPECT_EQ(scan.started(), 1);
    EXPECT_EQ(store.disks().size(), 1u);
}

// A main-thread timer firing while the worker is still inside the scan shows the scan does not
// block the event loop.
TEST(DiskStore, TheEventLoopRunsWhileTheScanBlocks) {
    ControlledScan scan;
    DiskStore store(scan.function());
    testing::makeQuiet(store);
    store.rescan();
    // A timer on the main thread fires while the worker is still blocked in the scan.
    bool timerFired = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    ASSERT_TRUE(waitFor([&] { return timerFired; }));
    EXPECT_TRUE(store.isScanning());
    EXPECT_EQ(scan.started(), 1);
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
}

// With a 30 ms limit the blocked scan outlasts it, so isSlow rises while scanning is still true.
TEST(DiskStore, SlowFlagRisesAfterTheTimeoutAndBothFlagsClearTogetherScanningFirst) {
    ControlledScan scan;
    DiskStore store(scan.function());
    testing::makeQuiet(store);
    store.setSlowAfter(30ms);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return store.isSlow(); }));
    EXPECT_TRUE(store.isScanning());

    QStringList order;
    QObject::connect(&store, &DiskStore::disksChanged, [&] { order << "disks"; });
    QObject::connect(&store, &DiskStore::isScanningChanged, [&] {
        order << QStringLiteral("scanning=%1 slow=%2").arg(store.isScanning()).arg(store.isSlow());
    });
    QObject::connect(&store, &DiskStore::isSlowChanged, [&] {
        order << QStringLiteral("slow=%1 scanning=%2").arg(store.isSlow()).arg(store.isScanning());
    });
    scan.release({fixtures::cautionWorn()});
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    // One main-thread step: the list, then isScanning (still slow), then isSlow.
    EXPECT_EQ(order, QStringList({"disks", "scanning=0 slow=1", "slow=0 scanning=0"}));
    EXPECT_FALSE(store.isSlow());
}

// A scan that finishes before the 150 ms limit never sets the slow flag, even once the timer has
// fired.
TEST(DiskStore, QuickScanNeverTurnsSlow) {
    DiskStore store(testing::returning({fixtures::healthyBuiltIn()}));
    testing::makeQuiet(store);
    store.setSlowAfter(150ms);
    QSignalSpy slowSpy(&store, &DiskStore::isSlowChanged);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    QTest::qWait(250);  // past the timer: it finds no scan running
    EXPECT_EQ(slowSpy.count(), 0);
    EXPECT_FALSE(store.isSlow());
}

// The second scan returns the same list, so disksChanged stays at the one emission from the first
// scan.
TEST(DiskStore, AnEqualResultNotifiesNothing) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    QSignalSpy disksSpy(&store, &DiskStore::disksChanged);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    EXPECT_EQ(disksSpy.count(), 1);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    EXPECT_EQ(disksSpy.count(), 1);
    EXPECT_EQ(store.disks(), fixtures::all());
}

TEST(DiskStore, AChangedReadingNotifies) {
    std::vector<DiskInfo> disks = {fixtures::healthyBuiltIn()};
    // The scan reads disks by reference, so changing the first disk's history between scans makes
    // the second result differ.
    DiskStore store([&disks](const std::optional<HistoryStore>&) { return disks; });
    testing::makeQuiet(store);
    QSignalSpy disksSpy(&store, &DiskStore::disksChanged);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    disks[0].history = HistoryStatus::firstTime();
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    EXPECT_EQ(disksSpy.count(), 2);
}

// The provider records its thread id for comparison with the test thread, and the scan must
// receive the store the provider returned.
TEST(DiskStore, HistoryStoreIsReadOnTheMainThreadAndHandedToTheScan) {
    std::optional<HistoryStore> seen;
    Qt::HANDLE readOn = nullptr;
    DiskStore store([&seen](const std::optional<HistoryStore>& s) {
        seen = s;
        return std::vector<DiskInfo>{};
    });
    testing::makeQuiet(store);
    store.setHistoryStoreProvider([&readOn] {
        readOn = QThread::currentThreadId();
        return std::optional<HistoryStore>(HistoryStore("/tmp/quenwick-test-history"));
    });
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    EXPECT_EQ(readOn, QThread::currentThreadId());
    ASSERT_TRUE(seen.has_value());
}

// With no disks, both before any scan and after an empty scan, copyReport never calls the writer.
TEST(DiskStore, CopyReportWithNoDisksLeavesTheClipboardAlone) {
    DiskStore store(testing::returning({}));
    testing::makeQuiet(store);
    int writes = 0;
    store.setClipboardWriter([&](const QString&) { ++writes; });
    store.copyReport();
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    store.copyReport();
    EXPECT_EQ(writes, 0);
}

// The report must include both fixture device names and the system string from the fixtures.
TEST(DiskStore, CopyReportWritesTheReportOfTheListedDisks) {
    DiskStore store(testing::returning({fixtures::healthyBuiltIn(), fixtures::sataNotSupported()}));
    testing::makeQuiet(store);
    QString copied;
    store.setClipboardWriter([&](const QString& text) { copied = text; });
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    store.copyReport();
    EXPECT_TRUE(copied.contains(QStringLiteral("nvme0n1")));
    EXPECT_TRUE(copied.contains(QStringLiteral("sdb")));
    EXPECT_TRUE(copied.contains(QStringLiteral("Test System 1")));
}

// Without a writer override the report goes to the system clipboard and replaces the text that was
// there.
TEST(DiskStore, TheRealClipboardReceivesTheWholeReport) {
    DiskStore store(testing::returning({fixtures::healthyBuiltIn()}));
    testing::makeQuiet(store);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
    store.copyReport();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(text.contains(QStringLiteral("something else")));
    EXPECT_TRUE(text.contains(QStringLiteral("nvme0n1")));
}

}  // namespace
}  // namespace quenwick
