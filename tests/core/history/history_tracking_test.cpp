/*
 * Tests the disk history layer from the disk's identity key up to the on-disk store. Small
 * builders turn a Values bundle of counters into SMARTReading, DiskInfo and HistoryEntry objects,
 * so each case states only the fields it varies. History::compare judges one reading against
 * stored entries. History::apply updates an in-memory HistoryFile: its series, its pending entries
 * and pruning. History::attach runs this against a HistoryStore directory with locking and
 * broken-file handling, and also returns trend series. A session string stands for a launch, and
 * entries whose session equals the current one are treated as that launch's own.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "core/history/history.h"
#include "core/history/trends.h"
#include "history_files.h"

namespace quenwick {
namespace {

using testing::readText;
using testing::TempDir;

namespace fs = std::filesystem;
using namespace std::chrono;

// All 64 bits set; as the low half of a Counter128 it sits one unit below a high half of 1, which
// the cases use to test carries across the halves.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// A fixed reference instant; every entry date is an offset from it, so checks on previousDate and
// trend point dates are exact.
const Instant kT0 = Instant{sys_days{2026y / 12 / 13}} + hours{14};
// The key History::key yields for disk() with its default product, connection and size; every test
// that launches "nvme0n1" through launch() reads and writes this key.
const std::string kKey = "builtIn|Model X|512110190592";

// Counters for one reading, each Counter128 written as {low, high}. A brace initialiser that stops
// early keeps the defaults for the rest, so {{99, 0}} differs from Values{} only in hours.
struct Values {
    Counter128 hours{100, 0};
    Counter128 written{5000, 0};
    std::uint8_t used = 3;
    std::uint8_t spare = 100;
    Counter128 media{0, 0};
};

// Only the Values fields vary; the threshold and temperature are fixed, so readings built from
// equal Values differ in nothing a test chooses.
SMARTReading reading(const Values& v) {
    SMARTReading r;
    r.powerOnHours = v.hours;
    r.dataUnitsWritten = v.written;
    r.percentageUsed = v.used;
    r.availableSpare = v.spare;
    r.spareThreshold = 10;
    r.mediaErrors = v.media;
    r.temperatureCelsius = 40.0;
    return r;
}

// With the defaults the disk's key is kKey; passing another product, connection or size gives it a
// different key, as the tests do with "Other" and "Model 0".
DiskInfo disk(std::string bsd, const Values& v, std::optional<std::string> product = "Model X",
              Connection connection = Connection::builtIn(), std::int64_t size = 512110190592) {
    return DiskInfo(std::move(bsd), std::move(product), std::move(connection), size, true, {},
                    ReadOutcome::read(reading(v)));
}

// Same identity fields as disk()'s defaults, so its key equals kKey, but it carries no reading;
// tests use it to show that unreadable disks get no status and do not count toward a shared key.
DiskInfo unreadable(std::string bsd) {
    return DiskInfo(
        std::move(bsd), "Model X", Connection::builtIn(), 512110190592, true, {},
        ReadOutcome::unreadable(UnreadableReason::failed(13, UnreadableReason::Origin::openErrno)));
}

// An entry as a launch named by session would store it.
HistoryEntry recorded(const std::string& session, const Values& v, Instant date) {
    return HistoryEntry(date, session, reading(v));
}

// map::at throws std::out_of_range for a device with no status, so a missing result fails the test
// instead of yielding a default.
HistoryStatus::Kind kindOf(const std::map<std::string, HistoryStatus>& m, const std::string& bsd) {
    return m.at(bsd).kind();
}

// A key joins the connection tag, the product and the size with '|'. A missing product becomes "?"
// while an empty one stays empty, so "usb|?|..." and "usb||7" remain distinct. Other connections
// carry their name after "other:", and a negative size keeps its sign.
TEST(HistoryKey, JoinsConnectionProductAndSize) {
    struct Case {
        Connection connection;
        std::optional<std::string> product;
        std::int64_t size;
        std::string key;
    };
    const std::vector<Case> cases = {
        {Connection::builtIn(), "APPLE SSD", 500277792768, "builtIn|APPLE SSD|500277792768"},
        {Connection::usb(), "Portable SSD", 1, "usb|Portable SSD|1"},
        {Connection::externalPCIe(), "X", 0, "pcie|X|0"},
        {Connection::sata(), "S", 2, "sata|S|2"},
        {Connection::other("Virtio"), "V", 3, "other:Virtio|V|3"},
        {Connection::other("?"), std::nullopt, -5, "other:?|?|-5"},
        {Connection::usb(), std::nullopt, 1000000000000, "usb|?|1000000000000"},
        {Connection::usb(), "", 7, "usb||7"},
    };
    for (const auto& c : cases) {
        // Every disk here is unreadable, showing that the key depends only on the identity fields
        // and not on whether a reading exists.
        DiskInfo d("sda", c.product, c.connection, c.size, std::nullopt, {},
                   ReadOutcome::unreadable(UnreadableReason::usbBridge()));
        EXPECT_EQ(History::key(d), c.key);
    }
    // The device name is not part of the key.
    EXPECT_EQ(History::key(disk("nvme0n1", {})), History::key(disk("nvme1n1", {})));
}

// Traced: hours go 100 to 130, written 5000 to 5250 units, wear 3 to 3, spare 100 to 98, and media
// errors 2 to 5. The deltas are wear 0, spare -2 and media +3, and the 250 units are converted to
// bytes. previousDate is the OLD entry's date.
TEST(HistoryCompare, ReportsTheChangesSinceAnEarlierLaunch) {
    const Values before{{100, 0}, {5000, 0}, 3, 100, {2, 0}};
    const Values after{{130, 0}, {5250, 0}, 3, 98, {5, 0}};
    const std::vector<HistoryEntry> entries = {recorded("OLD", before, kT0)};

    const auto status = History::compare(reading(after), entries, "NOW");
    ASSERT_EQ(status.kind(), HistoryStatus::Kind::compared);
    const auto& c = *status.comparison();
    EXPECT_EQ(c.previousDate, kT0);
    EXPECT_EQ(c.wearDelta, 0);
    EXPECT_EQ(c.spareDelta, -2);
    EXPECT_EQ(c.mediaErrorsDelta, 3.0);
    EXPECT_TRUE(c.mediaErrorsIncreased());
    EXPECT_EQ(c.writtenDeltaBytes, 250.0 * SMARTReading::bytesPerDataUnit);
}

// Any counter, or the wear percentage, going backwards makes the pair notComparable. Equal values,
// rising spare and falling media errors still compare.
TEST(HistoryCompare, CountersAreOrderedAs128BitNumbers) {
    struct Case {
        const char* what;
        Values base, now;
        HistoryStatus::Kind kind;
    };
    using K = HistoryStatus::Kind;
    // In "written high half back", {0, 2} is 2·2^64 and {kMax64, 1} is 2^64 + 2^64 - 1, one unit
    // less, so written went back although its low half grew.
    const std::vector<Case> cases = {
        {"hours back", {{100, 0}}, {{99, 0}}, K::notComparable},
        {"hours equal", {{100, 0}}, {{100, 0}}, K::compared},
        // A low half that is larger does not outweigh a smaller high half.
        {"hours high half back", {{0, 1}}, {{kMax64, 0}}, K::notComparable},
        {"hours high half up", {{kMax64, 0}}, {{0, 1}}, K::compared},
        {"written back", {{1, 0}, {10, 0}}, {{1, 0}, {9, 0}}, K::notComparable},
        {"written high half back", {{1, 0}, {0, 2}}, {{1, 0}, {kMax64, 1}}, K::notComparable},
        {"wear back", {{1, 0}, {1, 0}, 5}, {{1, 0}, {1, 0}, 4}, K::notComparable},
        {"wear up", {{1, 0}, {1, 0}, 5}, {{1, 0}, {1, 0}, 6}, K::compared},
        {"spare up", {{1, 0}, {1, 0}, 5, 50}, {{1, 0}, {1, 0}, 5, 60}, K::compared},
        {"media down",
         {{1, 0}, {1, 0}, 5, 50, {9, 0}},
         {{2, 0}, {2, 0}, 5, 50, {1, 0}},
         K::compared},
    };
    for (const auto& c : cases) {
        const auto status = History::compare(reading(c.now), {recorded("OLD", c.base, kT0)}, "NOW");
        EXPECT_EQ(status.kind(), c.kind) << c.what;
    }
}

// Deltas are clamped at zero instead of going negative: media errors falling from 7 to 1 give a
// delta of 0 and no increase flag.
TEST(HistoryCompare, DeltasNeverGoNegative) {
    // Media errors falling while the rest grew: compared, with no increase.
    const auto fell =
        History::compare(reading({{200, 0}, {6000, 0}, 3, 100, {1, 0}}),
                         {recorded("OLD", {{100, 0}, {5000, 0}, 3, 100, {7, 0}}, kT0)}, "NOW");
    ASSERT_EQ(fell.kind(), HistoryStatus::Kind::compared);
    EXPECT_EQ(fell.comparison()->mediaErrorsDelta, 0.0);
    EXPECT_FALSE(fell.comparison()->mediaErrorsIncreased());

    // 128-bit growth across the halves: 2^64 - (2^64 - 1) = 1 unit, seen through doubles.
    const auto wide =
        History::compare(reading({{1, 0}, {0, 1}, 0, 50, {0, 1}}),
                         {recorded("OLD", {{1, 0}, {kMax64, 0}, 0, 50, {kMax64, 0}}, kT0)}, "NOW");
    // The double nearest 2^64 - 1 is 2^64 itself, so this one-unit growth may come out as 0; only
    // a non-negative result is required.
    ASSERT_EQ(wide.kind(), HistoryStatus::Kind::compared);
    EXPECT_GE(wide.comparison()->writtenDeltaBytes, 0.0);
    EXPECT_GE(wide.comparison()->mediaErrorsDelta, 0.0);

    // Written going from {0, 1} to {0, 3} is 2·2^64 units, which a double holds exactly, so the
    // byte count can be checked with EXPECT_EQ.
    const auto big = History::compare(reading({{1, 0}, {0, 3}, 0, 50}),
                                      {recorded("OLD", {{1, 0}, {0, 1}, 0, 50}, kT0)}, "NOW");
    EXPECT_EQ(big.comparison()->writtenDeltaBytes,
              2.0 * 18446744073709551616.0 * SMARTReading::bytesPerDataUnit);
}

TEST(HistoryCompare, SkipsThisLaunchsOwnEntries) {
    const Values v{};
    // With no entries, or only entries from the current session, there is nothing to compare with,
    // so the result is firstTime.
    EXPECT_EQ(History::compare(reading(v), {}, "NOW").kind(), HistoryStatus::Kind::firstTime);
    EXPECT_EQ(History::compare(reading(v), {recorded("NOW", v, kT0)}, "NOW").kind(),
              HistoryStatus::Kind::firstTime);

    // The comparison uses B, the newest entry from another launch, and passes over NOW's own later
    // entry.
    const auto status = History::compare(reading(v),
                                         {recorded("A", v, kT0), recorded("B", v, kT0 + hours{1}),
                                          recorded("NOW", v, kT0 + hours{2})},
                                         "NOW");
    ASSERT_EQ(status.kind(), HistoryStatus::Kind::compared);
    EXPECT_EQ(status.comparison()->previousDate, kT0 + hours{1});
}

// One launch recording the disk with values `v`.
std::map<std::string, HistoryStatus> launch(HistoryFile& file, const std::string& session,
                                            const Values& v, Instant now) {
    // One readable disk named nvme0n1, so its key is kKey, with recording on.
    return History::apply({disk("nvme0n1", v)}, file, session, now, true);
}

TEST(HistoryApply, StateTableRowByRow) {
    using K = HistoryStatus::Kind;
    // v2 moves every counter forward from v1. behind lags v1 in hours and written, and behindMore
    // lags behind as well. caughtUp is ahead of behind but still behind v1.
    const Values v1{{100, 0}, {5000, 0}, 3, 100};
    const Values v2{{110, 0}, {5100, 0}, 3, 99};
    const Values behind{{10, 0}, {50, 0}, 0, 100};
    const Values behindMore{{5, 0}, {40, 0}, 0, 100};
    const Values caughtUp{{12, 0}, {60, 0}, 0, 100};

    {  // no entries: firstTime; becomes the first entry; a pending entry is dropped
        HistoryFile f;
        // This pending entry is dropped once the key gets its first series entry.
        f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("P", behind, kT0)}};
        const auto r = launch(f, "L1", v1, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::firstTime);
        EXPECT_EQ(f.disks.at(kKey), std::vector{recorded("L1", v1, kT0 + hours{1})});
        EXPECT_FALSE(f.pending.has_value());
    }
    {  // entries only from this launch: firstTime; the launch's entry is replaced
        HistoryFile f;
        f.disks[kKey] = {recorded("L1", v1, kT0)};
        const auto r = launch(f, "L1", v2, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::firstTime);
        EXPECT_EQ(f.disks.at(kKey), std::vector{recorded("L1", v2, kT0 + hours{1})});
    }
    {  // consistent with an earlier launch: compared; appended; pending dropped
        HistoryFile f;
        f.disks[kKey] = {recorded("L1", v1, kT0)};
        // Only this key's pending entry goes; the pending entry under "other" survives.
        f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("L1", behind, kT0)},
                                                        {"other", recorded("L1", behind, kT0)}};
        const auto r = launch(f, "L2", v2, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::compared);
        EXPECT_EQ(f.disks.at(kKey),
                  (std::vector{recorded("L1", v1, kT0), recorded("L2", v2, kT0 + hours{1})}));
        ASSERT_TRUE(f.pending.has_value());
        EXPECT_EQ(f.pending->count(kKey), 0u);
        EXPECT_EQ(f.pending->count("other"), 1u);
    }
    {  // behind, no pending: notComparable; becomes the pending entry; entries stay
        HistoryFile f;
        f.disks[kKey] = {recorded("L1", v1, kT0)};
        // A copy is kept so the series can be checked as unchanged.
        const HistoryFile before = f;
        const auto r = launch(f, "L2", behind, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::notComparable);
        EXPECT_EQ(f.disks, before.disks);
        ASSERT_TRUE(f.pending.has_value());
        EXPECT_EQ(f.pending->at(kKey), recorded("L2", behind, kT0 + hours{1}));
    }
    {  // behind, pending from this launch: the pending entry is replaced, not promoted
        HistoryFile f;
        f.disks[kKey] = {recorded("L1", v1, kT0)};
        f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("L2", behind, kT0)}};
        // caughtUp is ahead of the pending entry, but that entry came from this same launch L2, so
        // it is overwritten instead of promoted.
        const auto r = launch(f, "L2", caughtUp, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::notComparable);
        EXPECT_EQ(f.disks.at(kKey), std::vector{recorded("L1", v1, kT0)});
        EXPECT_EQ(f.pending->at(kKey), recorded("L2", caughtUp, kT0 + hours{1}));
    }
    {  // behind the entries and behind an earlier launch's pending entry: pending replaced
        // behindMore lags the pending entry in both counters. The second Values has more hours but
        // fewer written units (49 against 50), so one lagging counter is enough for the pending
        // entry to be replaced.
        for (const Values& lag : {behindMore, Values{{20, 0}, {49, 0}, 0, 100}}) {
            HistoryFile f;
            f.disks[kKey] = {recorded("L1", v1, kT0)};
            f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("L2", behind, kT0)}};
            const auto r = launch(f, "L3", lag, kT0 + hours{1});
            EXPECT_EQ(kindOf(r, "nvme0n1"), K::notComparable);
            EXPECT_EQ(f.disks.at(kKey), std::vector{recorded("L1", v1, kT0)});
            EXPECT_EQ(f.pending->at(kKey), recorded("L3", lag, kT0 + hours{1}));
        }
    }
    {  // behind the entries, caught up with an earlier launch's pending entry: promotion
        HistoryFile f;
        // Promotion discards the whole loaded series, L0 included, and starts a new one from the
        // pending entry followed by the current reading.
        f.disks[kKey] = {recorded("L0", v1, kT0 - hours{1}), recorded("L1", v1, kT0)};
        f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("L2", behind, kT0)}};
        const auto r = launch(f, "L3", caughtUp, kT0 + hours{1});
        EXPECT_EQ(kindOf(r, "nvme0n1"), K::notComparable);  // judged on the series as loaded
        EXPECT_EQ(f.disks.at(kKey), (std::vector{recorded("L2", behind, kT0),
                                                 recorded("L3", caughtUp, kT0 + hours{1})}));
        EXPECT_FALSE(f.pending.has_value());
    }
}

// Traced: L1 starts the series, and L2 is behind it, so L2 becomes pending. L3 is ahead of L2's
// pending entry, so the series becomes [L2, L3] while L3's own status stays notComparable. L4 then
// compares against L3, with wear going from 0 to 1.
TEST(HistoryApply, PendingSeriesIsComparedAtTheLaunchAfterPromotion) {
    HistoryFile f;
    const Values old{{1000, 0}, {90000, 0}, 9, 100};
    EXPECT_EQ(kindOf(launch(f, "L1", old, kT0), "nvme0n1"), HistoryStatus::Kind::firstTime);
    EXPECT_EQ(kindOf(launch(f, "L2", {{5, 0}, {10, 0}, 0, 100}, kT0 + hours{1}), "nvme0n1"),
              HistoryStatus::Kind::notComparable);
    EXPECT_EQ(f.disks.at(kKey).size(), 1u);
    EXPECT_EQ(kindOf(launch(f, "L3", {{6, 0}, {11, 0}, 0, 100}, kT0 + hours{2}), "nvme0n1"),
              HistoryStatus::Kind::notComparable);
    ASSERT_EQ(f.disks.at(kKey).size(), 2u);
    const auto r = launch(f, "L4", {{7, 0}, {12, 0}, 1, 99}, kT0 + hours{3});
    ASSERT_EQ(kindOf(r, "nvme0n1"), HistoryStatus::Kind::compared);
    EXPECT_EQ(r.at("nvme0n1").comparison()->previousDate, kT0 + hours{2});
    EXPECT_EQ(r.at("nvme0n1").comparison()->wearDelta, 1);
}

// The first NOW call appends its entry after OLD, and the second call replaces that entry. The
// second call still compares with OLD: written goes 5000 to 5002, which is 2 units.
TEST(HistoryApply, SecondScanInTheSameLaunchReplacesItsOwnEntry) {
    HistoryFile f;
    f.disks[kKey] = {recorded("OLD", Values{}, kT0)};
    const Values later{{101, 0}, {5001, 0}, 3, 100};
    const Values latest{{102, 0}, {5002, 0}, 3, 100};
    launch(f, "NOW", later, kT0 + hours{1});
    const auto r = launch(f, "NOW", latest, kT0 + hours{2});
    ASSERT_EQ(kindOf(r, "nvme0n1"), HistoryStatus::Kind::compared);
    EXPECT_EQ(r.at("nvme0n1").comparison()->previousDate, kT0);  // not this launch's entry
    EXPECT_EQ(r.at("nvme0n1").comparison()->writtenDeltaBytes, 2 * SMARTReading::bytesPerDataUnit);
    EXPECT_EQ(f.disks.at(kKey), (std::vector{recorded("OLD", Values{}, kT0),
                                             recorded("NOW", latest, kT0 + hours{2})}));
}

// nvme0n1 and nvme1n1 share kKey, so neither can be matched to the stored series. With recording
// on, that key's series and its pending entry are removed, which leaves pending empty. With
// recording off, the whole file must equal its copy.
TEST(HistoryApply, DisksSharingAKeyAreNotComparable) {
    for (bool record : {true, false}) {
        HistoryFile f;
        f.disks[kKey] = {recorded("OLD", Values{}, kT0)};
        f.disks["usb|Other|1"] = {recorded("OLD", Values{}, kT0)};
        f.pending = std::map<std::string, HistoryEntry>{{kKey, recorded("OLD", Values{}, kT0)}};
        const HistoryFile before = f;
        const auto r = History::apply({disk("nvme0n1", {}), disk("nvme1n1", {}), unreadable("sda")},
                                      f, "NOW", kT0 + hours{1}, record);
        EXPECT_EQ(kindOf(r, "nvme0n1"), HistoryStatus::Kind::notComparable);
        EXPECT_EQ(kindOf(r, "nvme1n1"), HistoryStatus::Kind::notComparable);
        EXPECT_EQ(r.count("sda"), 0u);
        if (record) {
            EXPECT_EQ(f.disks.count(kKey), 0u);
            EXPECT_EQ(f.disks.count("usb|Other|1"), 1u);
            EXPECT_FALSE(f.pending.has_value());  // emptied, so absent
        } else {
            EXPECT_EQ(f, before);
        }
    }
}

// nvme1n1 has kKey but no reading; the result holds only nvme0n1, and one entry is stored.
TEST(HistoryApply, UnreadableDisksTakeNoPart) {
    HistoryFile f;
    // An unreadable disk with the same key does not make the readable one ambiguous.
    const auto r =
        History::apply({unreadable("nvme1n1"), disk("nvme0n1", {})}, f, "NOW", kT0, true);
    EXPECT_EQ(r.size(), 1u);
    EXPECT_EQ(kindOf(r, "nvme0n1"), HistoryStatus::Kind::firstTime);
    EXPECT_EQ(f.disks.size(), 1u);
    EXPECT_EQ(f.disks.at(kKey).size(), 1u);
}

// nvme0n1's hours fall from 100 to 1, and sda's product "Other" gives it a key absent from the
// file; both get statuses though nothing is written.
TEST(HistoryApply, RecordingOffChangesNothingButStillCompares) {
    HistoryFile f;
    f.disks[kKey] = {recorded("OLD", Values{}, kT0)};
    const HistoryFile before = f;
    const auto r = History::apply({disk("nvme0n1", {{1, 0}}), disk("sda", {}, "Other")}, f, "NOW",
                                  kT0 + hours{1}, false);
    EXPECT_EQ(kindOf(r, "nvme0n1"), HistoryStatus::Kind::notComparable);
    EXPECT_EQ(kindOf(r, "sda"), HistoryStatus::Kind::firstTime);
    EXPECT_EQ(f, before);
}

// Hours grow by one per launch, so each reading is compared and appended until the series holds
// 60.
TEST(HistoryApply, KeepsSixtyEntriesPerDisk) {
    HistoryFile f;
    Values v;
    for (int i = 0; i < 60; ++i) {
        v.hours.low = 100 + static_cast<std::uint64_t>(i);
        launch(f, "L" + std::to_string(i), v, kT0 + hours{i});
    }
    ASSERT_EQ(f.disks.at(kKey).size(), 60u);
    EXPECT_EQ(f.disks.at(kKey).front().session, "L0");
    // 500 keeps the 61st reading ahead of the last one, so it is appended and the oldest entry,
    // L0, is dropped.
    v.hours.low = 500;
    launch(f, "L60", v, kT0 + hours{60});
    const auto& entries = f.disks.at(kKey);
    ASSERT_EQ(entries.size(), 60u);
    EXPECT_EQ(entries.front().session, "L1");
    EXPECT_EQ(entries.back(), recorded("L60", v, kT0 + hours{60}));
}

// 30 stored keys plus the new kKey make 31, one more than are kept.
TEST(HistoryApply, KeepsThirtyDisksDroppingTheLongestUnseen) {
    HistoryFile f;
    for (int k = 0; k < 30; ++k) {
        // Key 7 was seen longest ago; key 0's list starts old but its newest entry is recent.
        const Instant newest = k == 7 ? kT0 - hours{100} : kT0 + hours{k};
        f.disks["usb|D|" + std::to_string(k)] = {recorded("OLD", {}, kT0 - hours{500}),
                                                 recorded("OLD", {}, newest)};
    }
    History::apply({disk("nvme0n1", {})}, f, "NOW", kT0 + hours{100}, true);
    // The kKey entry just recorded at the apply time is among the most recent, so the new key
    // survives the pruning.
    EXPECT_EQ(f.disks.size(), 30u);
    EXPECT_EQ(f.disks.count("usb|D|7"), 0u);
    EXPECT_EQ(f.disks.count(kKey), 1u);

    // An empty list counts as the most distant past.
    f.disks["usb|empty|0"] = {};
    // The empty list makes 31 keys again; with no disks given, apply only prunes.
    History::apply({}, f, "NOW", kT0, true);
    EXPECT_EQ(f.disks.size(), 30u);
    EXPECT_EQ(f.disks.count("usb|empty|0"), 0u);

    // Pruning also runs without recording (the result is simply never saved), and pending is kept.
    f.disks["usb|D|7"] = {recorded("OLD", {}, kT0 - hours{1000})};
    f.pending = std::map<std::string, HistoryEntry>{{"usb|D|7", recorded("OLD", {}, kT0)}};
    History::apply({}, f, "NOW", kT0, false);
    EXPECT_EQ(f.disks.size(), 30u);
    EXPECT_EQ(f.disks.count("usb|D|7"), 0u);
    EXPECT_EQ(f.pending->count("usb|D|7"), 1u);
}

TEST(HistoryApply, PruningTiesAreBrokenByKeyOrder) {
    HistoryFile f;
    // 32 keys with identical dates leave two to drop, and the two smallest keys in string order,
    // k100 and k101, are the ones removed.
    for (int k = 0; k < 32; ++k) f.disks["k" + std::to_string(100 + k)] = {recorded("O", {}, kT0)};
    History::apply({}, f, "NOW", kT0, true);
    EXPECT_EQ(f.disks.count("k100"), 0u);
    EXPECT_EQ(f.disks.count("k101"), 0u);
    EXPECT_EQ(f.disks.count("k102"), 1u);
}

TEST(HistoryApply, EmptyPendingBecomesAbsent) {
    HistoryFile f;
    // emplace leaves an empty map, which apply turns into no pending at all even with recording
    // off.
    f.pending.emplace();
    History::apply({}, f, "NOW", kT0, false);
    EXPECT_FALSE(f.pending.has_value());
}

// Returns 0 when stat fails. Tests compare inodes to tell whether a save replaced the file.
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The "app" directory does not exist yet, and recording creates it. The saved JSON has no
// "pending" key because there is no pending entry.
TEST(HistoryAttach, FirstRunRecordsOneEntryWithoutPending) {
    TempDir tmp;
    const HistoryStore store(tmp.path() / "app");
    const auto out = History::attach({disk("nvme0n1", {})}, store, "NOW", true, kT0);
    ASSERT_TRUE(out[0].history.has_value());
    EXPECT_EQ(out[0].history->kind(), HistoryStatus::Kind::firstTime);
    const auto saved = store.load(kT0, false);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->disks.at(kKey), std::vector{recorded("NOW", {}, kT0)});
    EXPECT_EQ(readText(store.fileURL).find("\"pending\""), std::string::npos);
}

// Trend points come from the stored L1 entry plus the current reading. The pass with recording off
// stores nothing, and the pass with it on still yields exactly two points.
TEST(HistoryAttach, GivesEachComparableDiskItsSeriesWithTheCurrentReading) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    History::attach({disk("nvme0n1", {})}, store, "L1", true, kT0);
    const Values later{{400, 0}, {9000, 0}, 4, 99, {2, 0}};
    const Instant now = kT0 + hours{24 * 40};

    for (const bool record : {false, true}) {
        const auto out = History::attach({disk("nvme0n1", later)}, store, "L2", record, now);
        const TrendSeries* wear = Trends::find(out[0].trends, "wear");
        ASSERT_NE(wear, nullptr) << record;
        ASSERT_EQ(wear->points.size(), 2u) << record;
        EXPECT_EQ(wear->points.front().date, kT0);
        EXPECT_EQ(wear->points.back().date, now);
        EXPECT_EQ(wear->points.back().value, 4);
        // counterLow is the low half of the written counter, 9000 here.
        EXPECT_EQ(Trends::find(out[0].trends, "written")->points.back().counterLow, 9000u);
    }

    // Counters that went backwards begin a new series: the old one is not drawn on.
    const Values reset{{1, 0}, {10, 0}, 0, 100, {0, 0}};
    // The reset values are behind the stored L2 entry, so the result is notComparable and no trend
    // is given.
    const auto out = History::attach({disk("nvme0n1", reset)}, store, "L3", false, now + hours{1});
    EXPECT_EQ(out[0].history->kind(), HistoryStatus::Kind::notComparable);
    EXPECT_TRUE(out[0].trends.empty());
}

TEST(HistoryAttach, ComparesAcrossLaunchesAndWritesOnlyOnChange) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    History::attach({disk("nvme0n1", {})}, store, "L1", true, kT0);
    const Values grown{{130, 0}, {5250, 0}, 3, 98, {3, 0}};
    const auto out = History::attach({disk("nvme0n1", grown)}, store, "L2", true, kT0 + hours{5});
    ASSERT_EQ(out[0].history->kind(), HistoryStatus::Kind::compared);
    EXPECT_EQ(out[0].history->comparison()->spareDelta, -2);
    EXPECT_EQ(out[0].history->comparison()->mediaErrorsDelta, 3.0);

    // The same reading at the same moment changes nothing, so the file is not rewritten.
    const ino_t before = inode(store.fileURL);
    History::attach({disk("nvme0n1", grown)}, store, "L2", true, kT0 + hours{5});
    EXPECT_EQ(inode(store.fileURL), before);
    // One hour later the entry's date differs, so the file is rewritten and gets a new inode.
    History::attach({disk("nvme0n1", grown)}, store, "L2", true, kT0 + hours{6});
    EXPECT_NE(inode(store.fileURL), before);
}

// The file's content cannot be loaded as history. In report mode the readable disks still get
// firstTime and the unreadable one gets nothing.
TEST(HistoryAttach, ReportModeLeavesABrokenFileAlone) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    {
        std::ofstream out(store.fileURL);
        out << "{\"version\": 2, \"disks\": {}}";
    }
    const auto out =
        History::attach({disk("nvme0n1", {}), disk("sda", {}, "Other"), unreadable("nvme1n1")},
                        store, "NOW", false, kT0);
    EXPECT_EQ(out[0].history, HistoryStatus::firstTime());
    EXPECT_EQ(out[1].history, HistoryStatus::firstTime());
    EXPECT_EQ(out[2].history, std::nullopt);
    EXPECT_EQ(readText(store.fileURL), "{\"version\": 2, \"disks\": {}}");
    // Exactly one entry in the directory: no lock file, temporary file or set-aside copy was
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // Recording sets it aside and starts afresh.
    History::attach({disk("nvme0n1", {})}, store, "NOW", true, kT0);
    // The set-aside name carries kT0 as whole seconds since the epoch.
    EXPECT_TRUE(fs::exists(
        tmp.path() / ("history.broken-" + std::to_string(kT0.time_since_epoch() / 1s) + ".json")));
    EXPECT_EQ(store.load(kT0, false)->disks.size(), 1u);
}

// Report mode does not even create the store directory.
TEST(HistoryAttach, ReportModeNeverWrites) {
    TempDir tmp;
    const HistoryStore store(tmp.path() / "sub");
    const auto out = History::attach({disk("nvme0n1", {})}, store, "NOW", false, kT0);
    EXPECT_EQ(out[0].history, HistoryStatus::firstTime());
    EXPECT_FALSE(fs::exists(tmp.path() / "sub"));
}

// stale already carries a compared status and staleReadable a notComparable one; attach must
// overwrite both.
TEST(HistoryAttach, ClearsStatusesItDidNotSet) {
    auto stale = unreadable("sda");
    stale.history = HistoryStatus::compared({kT0, 1, 2, 3, 4});
    auto staleReadable = disk("nvme0n1", {});
    staleReadable.history = HistoryStatus::notComparable();

    TempDir tmp;
    const auto out =
        History::attach({stale, staleReadable}, HistoryStore(tmp.path()), "NOW", true, kT0);
    EXPECT_EQ(out[0].history, std::nullopt);
    EXPECT_EQ(out[1].history, HistoryStatus::firstTime());
    EXPECT_EQ(out[0].bsdName, "sda");  // order kept

    // Without a store or a loadable file nothing can be said about any disk.
    const auto noStore = History::attach({stale, staleReadable}, std::nullopt, "NOW", true, kT0);
    // Without a store, every status is nullopt, including the readable disk's.
    EXPECT_EQ(noStore[0].history, std::nullopt);
    EXPECT_EQ(noStore[1].history, std::nullopt);

    // The broken file cannot be set aside because its target name already exists. Loading
    // therefore fails, no status is given, and the broken file stays as it was.
    std::ofstream(tmp.path() / "history.json") << "broken";
    std::ofstream(tmp.path() /
                  ("history.broken-" + std::to_string(kT0.time_since_epoch() / 1s) + ".json"))
        << "taken";
    const auto unloadable =
        History::attach({staleReadable}, HistoryStore(tmp.path()), "NOW", true, kT0);
    EXPECT_EQ(unloadable[0].history, std::nullopt);
    EXPECT_EQ(readText(tmp.path() / "history.json"), "broken");
}

TEST(HistoryAttach, AFailedSaveStillGivesStatuses) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    // A product name that cannot be written as JSON text makes the save fail.
    const auto out =
        History::attach({disk("nvme0n1", {}, std::string("Bad\xff"))}, store, "NOW", true, kT0);
    // The status is still returned though the save failed, and no file appears at the store path.
    EXPECT_EQ(out[0].history, HistoryStatus::firstTime());
    EXPECT_FALSE(fs::exists(store.fileURL));
}

// Two forked processes each record 20 launches of a disk with its own product, so each writes its
// own key. If overlapping load, modify and save cycles lost an update, a key would hold fewer than
// 20 entries.
TEST(HistoryAttach, RecordersRunningAtOnceKeepEveryReading) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    constexpr int kRecorders = 2;
    constexpr int kLaunches = 20;
    std::vector<pid_t> children;
    for (int r = 0; r < kRecorders; ++r) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Child branch: it ends with _exit, so atexit handlers and the framework's teardown do not
        // run in the child. An abnormal or nonzero exit fails the parent's check.
        if (pid == 0) {
            // Each recorder its own disk and a new launch every time, so every call adds one
            // reading that a lost update would drop.
            const std::string product = "Model " + std::to_string(r);
            // The reading is Values{} every time; equal counters still compare, so each new
            // session appends an entry.
            for (int i = 0; i < kLaunches; ++i) {
                History::attach({disk("nvme0n1", {}, product)}, store,
                                "R" + std::to_string(r) + "-" + std::to_string(i), true,
                                kT0 + hours{i});
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Both children are awaited before loading, so every write has finished when the counts are
    // checked.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto saved = store.load(kT0, false);
    ASSERT_TRUE(saved.has_value());
    for (int r = 0; r < kRecorders; ++r) {
        const std::string key = "builtIn|Model " + std::to_string(r) + "|512110190592";
        ASSERT_TRUE(saved->disks.count(key)) << key;
        EXPECT_EQ(saved->disks.at(key).size(), static_cast<std::size_t>(kLaunches)) << key;
    }
}

// lockWait bounds how long attach waits for the store's lock.
TEST(HistoryAttach, ALockHeldElsewhereMeansComparingWithoutRecording) {
    TempDir tmp;
    HistoryStore store(tmp.path());
    store.lockWait = milliseconds{200};
    History::attach({disk("nvme0n1", {})}, store, "L1", true, kT0);
    const auto before = readText(store.fileURL);
    {
        // Holds history.lock from this process with no wait, so attach below cannot take it within
        // its 200 ms.
        const auto held = FileLock::acquire(tmp.path() / "history.lock", milliseconds{0});
        ASSERT_TRUE(held.has_value());
        const auto start = steady_clock::now();
        const auto out = History::attach({disk("nvme0n1", {})}, store, "L2", true, kT0 + hours{1});
        EXPECT_LT(steady_clock::now() - start, seconds{2}) << "the wait is bounded";
        ASSERT_TRUE(out[0].history.has_value());
        // The file is still read, giving compared against L1 even though nothing is saved.
        EXPECT_EQ(out[0].history->kind(), HistoryStatus::Kind::compared);
        EXPECT_EQ(readText(store.fileURL), before) << "nothing recorded without the lock";
    }
    History::attach({disk("nvme0n1", {})}, store, "L3", true, kT0 + hours{2});
    // L1 and L3 are stored; L2 was never recorded.
    EXPECT_EQ(store.load(kT0, false)->disks.at(kKey).size(), 2u) << "recorded once it is free";
}

// Version 4 layout: byte 6's high nibble becomes 4 and byte 8's top two bits become 10, printed as
// uppercase hex in 8-4-4-4-12 groups. For counting, byte 6 is 0x66 and becomes 0x46, and byte 8 is
// 0x88 and stays unchanged. All 0xFF bytes give 0x4F and 0xBF.
TEST(HistorySession, UuidTextHasVersionFourLayout) {
    struct Case {
        std::array<std::uint8_t, 16> bytes;
        std::string text;
    };
    std::array<std::uint8_t, 16> counting{};
    // Byte i is i·17, so the bytes run 0x00, 0x11 and so on up to 0xFF.
    for (std::size_t i = 0; i < 16; ++i) counting[i] = static_cast<std::uint8_t>(i * 17);
    const std::vector<Case> cases = {
        {{}, "00000000-0000-4000-8000-000000000000"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF},
         "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"},
        {counting, "00112233-4455-4677-8899-AABBCCDDEEFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(History::uuidText(c.bytes), c.text);
}

// Checks the text's shape only: 36 characters, with dashes at 8, 13, 18 and 23 and uppercase hex
// elsewhere. Position 14 must be 4, and position 19 one of 8, 9, A or B.
bool looksLikeUuid4(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return s[14] == '4' && std::string("89AB").find(s[19]) != std::string::npos;
}

// Eight threads ask for the session at once. Every returned reference has the same address, so one
// value is made per process and shared.
TEST(HistorySession, LaunchSessionIsOneRandomUuidPerProcess) {
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &History::launchSession(); });
    for (auto& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, &History::launchSession());
    EXPECT_TRUE(looksLikeUuid4(History::launchSession())) << History::launchSession();
    // The text that all-zero bytes would produce is ruled out.
    EXPECT_NE(History::launchSession(), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
}  // namespace quenwick
