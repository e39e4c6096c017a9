#include "app/live_disks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

#include "app/disk_store.h"
#include "app/views/content_view.h"
#include "app/views/disk_card.h"
#include "app/views/summary_grid.h"
#include "app_test_support.h"
#include "core/disks/disk_scanner_order.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

using platform::DiskEvent;
using testing::waitFor;
using A = DiskEvent::Action;

// Stands in for the kernel's socket: a pipe turns readable when the test queues events, so the
// window's own socket notifier delivers them.
class FakeDiskEvents : public platform::DiskEventSource {
  public:
    FakeDiskEvents() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~FakeDiskEvents() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int descriptor() const override { return fds_[0]; }
    platform::DiskEventBatch take() override {
        char drained[64];
        while (::read(fds_[0], drained, sizeof drained) > 0) {
        }
        return std::exchange(queued_, {});
    }
    void send(std::vector<DiskEvent> events, bool lost = false) {
        for (DiskEvent& event : events) queued_.events.push_back(std::move(event));
        queued_.lost = queued_.lost || lost;
        EXPECT_EQ(::write(fds_[1], "x", 1), 1);
    }

  private:
    int fds_[2] = {-1, -1};
    platform::DiskEventBatch queued_;
};

// The machine's disks as the scans find them; the scans run on worker threads.
class FakeSystem {
  public:
    explicit FakeSystem(std::vector<DiskInfo> disks) : disks_(std::move(disks)) {}
    void set(std::vector<DiskInfo> disks) {
        std::lock_guard lock(mutex_);
        disks_ = std::move(disks);
    }
    DiskStore::ScanFunction fullScan() {
        return [this](const std::optional<HistoryStore>&) {
            std::lock_guard lock(mutex_);
            ++fullScans_;
            return sorted(disks_);
        };
    }
    DiskStore::DiskScanFunction diskScan() {
        return [this](const std::optional<HistoryStore>&, const std::set<std::string>& names) {
            std::unique_lock lock(mutex_);
            asked_.push_back(names);
            // What the disks were when asked, handed back when let go.
            std::vector<DiskInfo> found;
            for (const DiskInfo& disk : disks_)
                if (names.contains(disk.bsdName)) found.push_back(disk);
            held_.wait(lock, [this] { return !holding_; });
            return found;
        };
    }
    // Holds the one-disk scans until let go.
    void hold(bool holding) {
        std::lock_guard lock(mutex_);
        holding_ = holding;
        held_.notify_all();
    }
    std::vector<std::set<std::string>> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int fullScans() {
        std::lock_guard lock(mutex_);
        return fullScans_;
    }
    static std::vector<DiskInfo> sorted(std::vector<DiskInfo> disks) {
        DiskScanner::sortDisks(disks, DiskScanner::collationLocale());
        return disks;
    }

  private:
    std::mutex mutex_;
    std::condition_variable held_;
    std::vector<DiskInfo> disks_;
    std::vector<std::set<std::string>> asked_;
    int fullScans_ = 0;
    bool holding_ = false;
};

std::vector<DiskInfo> without(std::vector<DiskInfo> disks, const std::string& name) {
    std::erase_if(disks, [&](const DiskInfo& d) { return d.bsdName == name; });
    return disks;
}

struct Fixture {
    explicit Fixture(std::vector<DiskInfo> disks)
        : system(std::move(disks)),
          store(system.fullScan(), system.diskScan()),
          view(store),
          live(store, std::unique_ptr<platform::DiskEventSource>(events = new FakeDiskEvents)) {
        testing::makeQuiet(store);
        view.resize(720, 760);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        store.rescan();
        EXPECT_TRUE(waitFor([&] { return !store.isScanning() && !view.hasPendingCards(); }));
    }
    // The cards in the column's order, by disk name.
    std::vector<std::pair<std::string, DiskCard*>> cards() const {
        std::vector<std::pair<std::string, DiskCard*>> out;
        for (DiskCard* card : view.findChildren<DiskCard*>())
            out.emplace_back(card->disk().bsdName, card);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return a.second->mapTo(a.second->window(), QPoint()).y() <
                   b.second->mapTo(b.second->window(), QPoint()).y();
        });
        return out;
    }
    std::map<std::string, DiskCard*> cardsByName() const {
        std::map<std::string, DiskCard*> out;
        for (const auto& [name, card] : cards()) out.emplace(name, card);
        return out;
    }
    std::vector<std::string> storeNames() const {
        std::vector<std::string> out;
        for (const DiskInfo& disk : store.disks()) out.push_back(disk.bsdName);
        return out;
    }
    bool listed(const std::string& name) const {
        const auto names = storeNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Every card but the named one is the very widget it was before: not deleted (a new card
    // could reuse a deleted one's address) and still the card of its disk.
    std::map<std::string, QPointer<DiskCard>> watched() const {
        std::map<std::string, QPointer<DiskCard>> out;
        for (const auto& [name, card] : cards()) out.emplace(name, card);
        return out;
    }
    void expectOthersKept(const std::map<std::string, QPointer<DiskCard>>& before,
                          const std::string& name) const {
        const auto now = cardsByName();
        for (const auto& [other, card] : before) {
            if (other == name) continue;
            ASSERT_FALSE(card.isNull()) << other << " was rebuilt";
            ASSERT_TRUE(now.contains(other)) << other;
            EXPECT_EQ(now.at(other), card.data()) << other << " was rebuilt";
        }
    }
    void expectCardsInStoreOrder() const {
        layoutColumn();
        std::vector<std::string> names;
        for (const auto& [name, card] : cards()) names.push_back(name);
        EXPECT_EQ(names, storeNames());
        EXPECT_EQ(int(view.findChildren<SummaryRow*>().size()),
                  store.disks().size() >= 2 ? int(store.disks().size()) : 0);
    }
    void layoutColumn() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    FakeSystem system;
    DiskStore store;
    ContentView view;
    FakeDiskEvents* events = nullptr;
    LiveDisks live;
};

TEST(LiveDisks, APluggedDiskJoinsChangesAndGoesWithoutRebuildingTheOthers) {
    const DiskInfo plugged = fixtures::sataNotSupported();  // "sdb"
    Fixture f(without(fixtures::all(), plugged.bsdName));
    ASSERT_TRUE(f.live.isListening());
    ASSERT_FALSE(f.listed(plugged.bsdName));
    auto before = f.watched();
    ASSERT_EQ(before.size(), fixtures::all().size() - 1);

    // Plugged in: the kernel sends the disk's add, then changes as its partitions are read.
    f.system.set(fixtures::all());
    QElapsedTimer clock;
    clock.start();
    f.events->send({{A::add, "sdb"}});
    QTimer::singleShot(30, [&] { f.events->send({{A::change, "sdb"}, {A::change, "sdb"}}); });
    ASSERT_TRUE(waitFor([&] { return f.listed("sdb"); }));
    std::cout << "added disk listed after " << clock.elapsed() << " ms (loaded machine)\n";
    // One look for the whole burst, at that disk only; no full scan.
    EXPECT_EQ(f.system.asked(), (std::vector<std::set<std::string>>{{"sdb"}}));
    EXPECT_EQ(f.system.fullScans(), 1);
    EXPECT_FALSE(f.store.isScanning());
    EXPECT_EQ(f.storeNames(), [] {
        std::vector<std::string> names;
        for (const DiskInfo& d : FakeSystem::sorted(fixtures::all())) names.push_back(d.bsdName);
        return names;
    }());
    f.expectOthersKept(before, "sdb");
    f.expectCardsInStoreOrder();
    ASSERT_TRUE(f.cardsByName().contains("sdb"));

    // Changed (a new volume on it): its card is made anew, the others stay.
    before = f.watched();
    const QPointer<DiskCard> oldCard = before.at("sdb");
    DiskInfo changed = plugged;
    changed.volumeNames = {"Archive", "Scratch"};
    std::vector<DiskInfo> disks = without(fixtures::all(), "sdb");
    disks.push_back(changed);
    f.system.set(disks);
    f.events->send({{A::change, "sdb"}});
    ASSERT_TRUE(waitFor([&] {
        const auto cards = f.cardsByName();
        return cards.contains("sdb") && cards.at("sdb")->disk() == changed;
    }));
    // The old card is gone (its address may well be the new one's).
    EXPECT_TRUE(oldCard.isNull());
    f.expectOthersKept(before, "sdb");
    f.expectCardsInStoreOrder();

    // Pulled out: its card goes.
    before = f.watched();
    f.system.set(without(fixtures::all(), "sdb"));
    clock.restart();
    f.events->send({{A::remove, "sdb"}});
    ASSERT_TRUE(waitFor([&] { return !f.listed("sdb"); }));
    std::cout << "removed disk gone after " << clock.elapsed() << " ms (loaded machine)\n";
    EXPECT_FALSE(f.cardsByName().contains("sdb"));
    f.expectOthersKept(before, "sdb");
    f.expectCardsInStoreOrder();
    EXPECT_EQ(f.system.fullScans(), 1);
}

TEST(LiveDisks, ANewLookThatFindsNothingNewTouchesNoCard) {
    Fixture f(fixtures::all());
    const auto before = f.watched();
    QSignalSpy updates(&f.store, &DiskStore::disksUpdated);
    // A change of a disk that reads the same, and one for a disk the scanner does not list.
    f.events->send({{A::change, "nvme0n1"}, {A::add, "sr0"}});
    ASSERT_TRUE(waitFor([&] { return f.system.asked().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanningDisks(); }));
    EXPECT_EQ(f.system.asked().front(), (std::set<std::string>{"nvme0n1", "sr0"}));
    EXPECT_EQ(updates.count(), 0);
    f.expectOthersKept(before, "");
}

TEST(LiveDisks, LostEventsBringAFullScan) {
    Fixture f(without(fixtures::all(), "sdb"));
    f.system.set(fixtures::all());
    f.events->send({}, true);
    ASSERT_TRUE(waitFor([&] { return f.system.fullScans() == 2 && !f.store.isScanning(); }));
    EXPECT_TRUE(f.listed("sdb"));
    EXPECT_TRUE(f.system.asked().empty());
}

TEST(LiveDisks, AStreamOfEventsDoesNotHoldTheLookBackForever) {
    Fixture f(fixtures::all());
    // Events every 40 ms for twice the longest hold: the disk is looked at while they go on.
    int sent = 0;
    const int streamLength = int(2 * LiveDisks::kAtMost.count() / 40);
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, [&] {
        if (++sent >= streamLength) stream.stop();
        f.events->send({{A::change, "sda"}});
    });
    stream.start(40);
    ASSERT_TRUE(waitFor([&] { return !f.system.asked().empty() || !stream.isActive(); }));
    EXPECT_TRUE(stream.isActive()) << "the look waited for the end of the stream";
    stream.stop();
}

TEST(LiveDisks, AOneDiskLookOvertakenByAFullScanIsDropped) {
    Fixture f(without(fixtures::all(), "sdb"));
    f.system.hold(true);
    f.system.set(fixtures::all());
    f.events->send({{A::add, "sdb"}});
    ASSERT_TRUE(waitFor([&] { return f.system.asked().size() == 1; }));
    // The full scan starts while the look at sdb is under way, and finds sdb gone again.
    f.system.set(without(fixtures::all(), "sdb"));
    f.store.rescan();
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning(); }));
    f.system.hold(false);
    // The look at sdb answers with the older state, after the full scan: dropped.
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanningDisks(); }));
    EXPECT_FALSE(f.listed("sdb"));
    EXPECT_EQ(f.system.asked().size(), 1u);
}

TEST(LiveDisks, TheFocusInACardThatGoesMovesToItsNeighbour) {
    Fixture f(fixtures::all());
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    struct Case {
        std::string gone;
        // The disk whose card gets the focus: the next one, or the one above the last.
        std::string next;
    };
    std::vector<DiskInfo> sorted = FakeSystem::sorted(fixtures::all());
    const std::string first = sorted.front().bsdName;
    const std::string second = sorted[1].bsdName;
    const std::string last = sorted.back().bsdName;
    const std::string beforeLast = sorted[sorted.size() - 2].bsdName;
    for (const Case& c : {Case{first, second}, Case{last, beforeLast}}) {
        std::vector<DiskInfo> disks = fixtures::all();
        f.system.set(disks);
        f.store.rescan();
        ASSERT_TRUE(waitFor([&] { return !f.store.isScanning() && !f.view.hasPendingCards(); }));
        ASSERT_TRUE(f.cardsByName().contains(c.gone));
        QWidget* title = f.cardsByName().at(c.gone)->findChild<QWidget*>("diskTitle");
        title->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(title->hasFocus());
        f.system.set(without(disks, c.gone));
        f.events->send({{A::remove, c.gone}});
        ASSERT_TRUE(waitFor([&] { return !f.listed(c.gone); }));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << c.gone;
        EXPECT_EQ(focus->objectName(), "diskTitle");
        EXPECT_EQ(focus, f.cardsByName().at(c.next)->findChild<QWidget*>("diskTitle")) << c.gone;
    }

    // In the summary: the row now in that place, which is the next disk's.
    std::vector<DiskInfo> disks = fixtures::all();
    f.system.set(disks);
    f.store.rescan();
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanning() && !f.view.hasPendingCards(); }));
    const auto rowOf = [&](const std::string& name) -> SummaryRow* {
        for (SummaryRow* row : f.view.findChildren<SummaryRow*>())
            if (row->diskId() == name) return row;
        return nullptr;
    };
    ASSERT_NE(rowOf(second), nullptr);
    rowOf(second)->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(rowOf(second)->hasFocus());
    f.system.set(without(disks, second));
    f.events->send({{A::remove, second}});
    ASSERT_TRUE(waitFor([&] { return !f.listed(second); }));
    ASSERT_NE(rowOf(sorted[2].bsdName), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(sorted[2].bsdName));
}

}  // namespace
}  // namespace quenwick
