// The long-term series: readings that leave a disk's 60 newest entries, thinned to the last one
// of each week, in their own file beside the history file.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>

#include "core/history/history.h"
#include "core/history/trends.h"
#include "history_files.h"

namespace quenwick {
namespace {

using testing::readText;
using testing::TempDir;

namespace fs = std::filesystem;
using namespace std::chrono;

// Counters sit within a few thousand of 2^64, beyond the 2^53 that a double holds exactly, so any
// pass through floating point during thinning would change the low digits and fail the equality
// checks.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// The key that disk() and diskReading() produce: connection, product and capacity joined by bars,
// the same shape the concurrent test builds for "Model 0" and "Model 1".
const std::string kKey = "builtIn|Model X|512110190592";
// A Monday, 00:00 UTC.
const Instant kMonday = Instant{sys_days{2026y / 12 / 7}};

// Lists the file names in a directory, so a test can check that no long-term file has appeared
// beside history.json.
std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> result;
    for (const auto& e : fs::directory_iterator(dir)) result.insert(e.path().filename().string());
    return result;
}

// The n-th reading of a disk that wears and writes steadily; counters near the top of 64 bits,
// so a thinning that went through floating point would show.
SMARTReading reading(int n) {
    SMARTReading r;
    r.powerOnHours = {1000 + static_cast<std::uint64_t>(n), 0};
    // The low half starts at kMax64 - 5000 and grows by n, so it stays below kMax64 for every n
    // these tests use (at most 900) and never carries into the high half.
    r.dataUnitsWritten = {kMax64 - 5000 + static_cast<std::uint64_t>(n), 7};
    r.mediaErrors = {kMax64 - 1, 3};
    // Integer division: wear steps up one point every ten readings, e.g. n = 25 gives 2.
    r.percentageUsed = static_cast<std::uint8_t>(n / 10);
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.temperatureCelsius = 40;
    return r;
}

// The session is "L" plus n, which lets a test recover n with stoi and rebuild the entry it
// expects.
HistoryEntry entry(int n, Instant date) {
    return HistoryEntry(date, "L" + std::to_string(n), reading(n));
}

// The product defaults to "Model X" so the disk files under kKey; the concurrent test passes
// another product to get a key of its own.
DiskInfo diskReading(const SMARTReading& r, std::optional<std::string> product = "Model X") {
    return DiskInfo("nvme0n1", std::move(product), Connection::builtIn(), 512110190592, true, {},
                    ReadOutcome::read(r));
}

DiskInfo disk(int n, std::optional<std::string> product = "Model X") {
    return diskReading(reading(n), std::move(product));
}

// Reduces entries to their session labels so a whole series compares as one short list.
std::vector<std::string> sessions(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.session);
    return result;
}

TEST(LongTermThin, KeepsTheLastReadingOfEachWeekWithItsCountersExact) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, Instant>> weekly;  // already in the series
        std::vector<std::pair<int, Instant>> older;   // added
        std::vector<std::string> kept;
    };
    const Instant sunday = kMonday - seconds{1};  // 23:59:59 the day before: the week before
    // Each case thins older into weekly and lists the sessions left, oldest first. In the
    // out-of-order case L3 comes eight days after Monday and so falls in the next week, while L1
    // and L2 share the first week and the later L2 wins.
    const std::vector<Case> cases = {
        {"three in one week",
         {},
         {{1, kMonday}, {2, kMonday + days{3}}, {3, kMonday + days{6}}},
         {"L3"}},
        {"Sunday night and Monday morning are two weeks",
         {},
         {{1, sunday}, {2, kMonday}},
         {"L1", "L2"}},
        {"given out of date order",
         {},
         {{3, kMonday + days{8}}, {1, kMonday}, {2, kMonday + days{1}}},
         {"L2", "L3"}},
        {"a later reading replaces the week's one in the series",
         {{1, kMonday}},
         {{2, kMonday + days{2}}},
         {"L2"}},
        {"an earlier reading of a week in the series is dropped",
         {{2, kMonday + days{2}}},
         {{1, kMonday}},
         {"L2"}},
        {"nothing added keeps the series",
         {{1, kMonday}, {2, kMonday + weeks{1}}},
         {},
         {"L1", "L2"}},
    };
    for (const auto& c : cases) {
        std::vector<HistoryEntry> weekly, older;
        for (const auto& [n, date] : c.weekly) weekly.push_back(entry(n, date));
        for (const auto& [n, date] : c.older) older.push_back(entry(n, date));
        // thin works in place: weekly is both the series read in and the result.
        History::thin(weekly, older);
        EXPECT_EQ(sessions(weekly), c.kept) << c.what;
        for (const auto& e : weekly) {
            // Each kept reading is one of those given, unchanged.
            const int n = std::stoi(e.session.substr(1));
            const auto date = e.date;
            // Rebuilding from n and the date compares every counter, so a kept entry must match to
            // the last bit, not just by session.
            EXPECT_EQ(e, entry(n, date)) << c.what;
        }
    }
}

TEST(LongTermThin, KeepsAtMost260WeeksCountingBackFromTheNewest) {
    std::vector<HistoryEntry> weekly;
    std::vector<HistoryEntry> older;
    // Adding w % 100 hours moves a reading at most 99 hours past Monday, still before Friday, so
    // each of the 300 readings is alone in its week.
    for (int w = 0; w < 300; ++w) older.push_back(entry(w, kMonday + weeks{w} + hours{w % 100}));
    History::thin(weekly, older);
    ASSERT_EQ(weekly.size(), LongTermHistory::maxWeeksPerDisk);
    // 300 weeks less the 260 kept drops weeks 0 to 39.
    EXPECT_EQ(weekly.front().session, "L40");
    EXPECT_EQ(weekly.back().session, "L299");

    // A gap of unused years drops what lies more than 260 weeks before the newest reading.
    History::thin(weekly, {entry(900, kMonday + weeks{299 + 200})});
    // The newest is now week 499; the 260 weeks ending with it begin at week 240, so L240 to L299
    // stay (60 entries) and L900 makes 61.
    EXPECT_EQ(weekly.front().session, "L240");
    EXPECT_EQ(weekly.size(), 61u);
}

// Launch n of a disk checked twice a day.
Instant launchDate(int n) {
    // Fourteen launches make a week: launch 13 is Sunday 12:00, launch 14 the next Monday 00:00.
    return kMonday + hours{12 * n};
}

TEST(LongTermApply, TheSixtyNewestStayAsTheyAreAndWhatLeavesThemIsThinned) {
    HistoryFile withLongTerm, without;
    LongTermHistory longTerm;
    constexpr int kLaunches = 200;  // 100 days
    for (int n = 0; n < kLaunches; ++n) {
        const std::string session = "L" + std::to_string(n);
        // Both overloads get the same readings, so any effect of the long-term series on the
        // history file shows at once.
        History::apply({disk(n)}, withLongTerm, &longTerm, session, launchDate(n), true);
        History::apply({disk(n)}, without, session, launchDate(n), true);
        ASSERT_EQ(withLongTerm, without) << "the history file is the same at launch " << n;
    }
    const auto& newest = withLongTerm.disks.at(kKey);
    ASSERT_EQ(newest.size(), HistoryFile::maxEntriesPerDisk);
    // 200 launches with 60 kept leave L140 as the oldest.
    EXPECT_EQ(newest.front().session, "L140");

    // Launches 0 to 139 left the 60: the last of each week of them, nothing newer than the 60.
    const auto& weekly = longTerm.disks.at(kKey);
    std::vector<std::string> expected;
    // Week k holds launches 14k to 14k + 13, so its last is 14k + 13: L13, L27 and so on up to
    // L139, ten weeks in all.
    for (int n = 13; n < 140; n += 14) expected.push_back("L" + std::to_string(n));
    EXPECT_EQ(sessions(weekly), expected);
    for (const auto& e : weekly) EXPECT_LT(e.date, newest.front().date);

    // Without recording nothing moves.
    const LongTermHistory before = longTerm;
    // The final false asks for no recording, so the series must come out exactly as it went in.
    History::apply({disk(kLaunches)}, withLongTerm, &longTerm, "R", launchDate(kLaunches), false);
    EXPECT_EQ(longTerm, before);
}

TEST(LongTermApply, ASeriesGoesWithItsDisksNewestEntries) {
    // Counters that go backwards restart the disk's series; two disks under one key lose theirs.
    for (const bool sharedKey : {false, true}) {
        HistoryFile file;
        LongTermHistory longTerm;
        for (int n = 0; n < 61; ++n) {
            History::apply({disk(100 + n)}, file, &longTerm, "L" + std::to_string(n), launchDate(n),
                           true);
        }
        // After 61 launches exactly one reading, L0's, has left the 60.
        ASSERT_EQ(longTerm.disks.at(kKey).size(), 1u);
        if (sharedKey) {
            auto second = disk(300);
            // Only the device name differs, so both disks map to kKey.
            second.bsdName = "nvme1n1";
            History::apply({disk(300), second}, file, &longTerm, "S", launchDate(70), true);
        } else {
            // disk(0) has lower counters than disk(160), the newest stored reading, so the
            // counters run backwards.
            History::apply({disk(0)}, file, &longTerm, "R1", launchDate(70), true);
            History::apply({disk(1)}, file, &longTerm, "R2", launchDate(71), true);
            // Only R1 and R2 remain, so the 60 earlier entries went with the restart.
            ASSERT_EQ(file.disks.at(kKey).size(), 2u) << "the held-back reading started anew";
        }
        EXPECT_FALSE(longTerm.disks.contains(kKey)) << sharedKey;
    }
}

TEST(LongTermStore, TodaysFileLoadsAndGainsTheSeriesOnTheNextSave) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    HistoryFile today;
    // Sixty entries written straight to history.json with no long-term file beside them, as the
    // store holds them before any reading has left the 60.
    for (int n = 0; n < 60; ++n) today.disks[kKey].push_back(entry(n, launchDate(n)));
    {
        std::ofstream out(store.fileURL);
        out << encodeHistory(today);
    }
    ASSERT_EQ(names(tmp.path()), std::set<std::string>{"history.json"});

    // Reading it changes nothing.
    const auto compared = History::attach({disk(60)}, store, "L60", false, launchDate(60));
    EXPECT_EQ(compared[0].history->kind(), HistoryStatus::Kind::compared);
    EXPECT_EQ(readText(store.fileURL), encodeHistory(today));
    EXPECT_FALSE(fs::exists(store.longTermURL()));

    History::attach({disk(60)}, store, "L60", true, launchDate(60));
    HistoryFile expected = today;
    // Recording L60 pushes the oldest, L0, out of the 60; L0 then becomes the whole long-term
    // series.
    expected.disks[kKey].erase(expected.disks[kKey].begin());
    expected.disks[kKey].push_back(entry(60, launchDate(60)));
    EXPECT_EQ(readText(store.fileURL), encodeHistory(expected)) << "the same format as before";
    const auto longTerm = store.loadLongTerm(launchDate(60), false);
    ASSERT_TRUE(longTerm.has_value());
    EXPECT_EQ(longTerm->disks.at(kKey), std::vector{entry(0, launchDate(0))});

    // The plots see all 61 readings; the comparison still looks at the newest entry only.
    const auto out = History::attach({disk(61)}, store, "L61", false, launchDate(61));
    // (The report mode adds its reading to the 60 in memory; L1 then leaves them and, being
    // in L0's week and later, stands for that week.)
    const TrendSeries* wear = Trends::find(out[0].trends, "wear");
    ASSERT_NE(wear, nullptr);
    // One weekly point for L1, the 59 stored entries L2 to L60, and the current L61.
    EXPECT_EQ(wear->points.size(), 61u);
    EXPECT_EQ(wear->points.front().date, launchDate(1));
    // The comparison uses the newest stored entry, L60, not the first point of the plots.
    EXPECT_EQ(out[0].history->comparison()->previousDate, launchDate(60));
}

TEST(LongTermStore, RoundTripsCompactWithOwnerOnlyPermissions) {
    TempDir tmp;
    const HistoryStore store(tmp.path() / "app");
    // The series file sits in the store's directory beside the history file, under a fixed name of
    // its own.
    EXPECT_EQ(store.longTermURL(), tmp.path() / "app" / "history-weekly.json");
    LongTermHistory file;
    file.disks[kKey] = {entry(1, kMonday), entry(2, kMonday + weeks{1})};
    HistoryEntry ata = entry(3, kMonday);
    // An ATA entry with pending at kMax64 checks that these counters also survive the round trip
    // exactly.
    ata.ata = AtaCounters();
    ata.ata->pending = kMax64;
    file.disks["sata|Disk|1"] = {ata};
    // saveLongTerm reports failure through its result, so a false result here means success.
    ASSERT_FALSE(store.saveLongTerm(file));
    EXPECT_EQ(store.loadLongTerm(kMonday, false), file);
    struct stat st {};
    ASSERT_EQ(::stat(store.longTermURL().c_str(), &st), 0);
    // Masks off the file type and keeps the permission bits: owner read and write, nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string text = readText(store.longTermURL());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line";
    // The long-term file is given a larger size limit than the history file.
    EXPECT_GT(HistoryStore::maxLongTermFileBytes, HistoryStore::maxFileBytes);
}

TEST(LongTermStore, ADamagedOrMissingFileCostsOnlyTheLookBack) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        bool setAside;     // a recording run moves it to history-weekly.broken-….json
        bool leftAsItWas;  // neither read nor written
    };
    // Builds a damage step that overwrites the series file with fixed text.
    const auto write = [](std::string text) {
        return [text](const fs::path& p) { std::ofstream(p) << text; };
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, false, false},
        {"not JSON", write("{\"version\": 1, \"disks\": {"), true, false},
        {"another version", write("{\"version\": 2, \"disks\": {}}"), true, false},
        {"a counter below zero",
         write("{\"version\":1,\"disks\":{\"k\":[{\"date\":\"2026-12-07T00:00:00Z\","
               "\"session\":\"S\",\"percentageUsed\":1,\"availableSpare\":100,"
               "\"mediaErrorsLow\":-1,\"mediaErrorsHigh\":0,\"writtenLow\":0,\"writtenHigh\":0,"
               "\"powerHoursLow\":0,\"powerHoursHigh\":0}]}}"),
         true, false},
        {"a directory in its place", [](const fs::path& p) { fs::create_directory(p); }, false,
         true},
    };
    // The set-aside file is named after the recording run's time in whole seconds since the epoch.
    const auto seconds = std::to_string(launchDate(60).time_since_epoch() / 1s);
    for (const auto& c : cases) {
        TempDir tmp;
        const HistoryStore store(tmp.path());
        HistoryFile today;
        for (int n = 0; n < 60; ++n) today.disks[kKey].push_back(entry(n, launchDate(n)));
        // A valid history.json of 60 entries, so only the series file is damaged.
        ASSERT_FALSE(store.save(today));
        c.damage(store.longTermURL());

        // The report mode leaves the file alone and still compares and draws the 60.
        const auto report = History::attach({disk(60)}, store, "L60", false, launchDate(60));
        EXPECT_EQ(report[0].history->kind(), HistoryStatus::Kind::compared) << c.what;
        // The 59 that stay, the reading that leaves them and the current one.
        EXPECT_EQ(Trends::find(report[0].trends, "wear")->points.size(), 61u) << c.what;

        std::error_code error;
        // In each of these cases recording must succeed and report no error.
        const auto out = History::attach({disk(60)}, store, "L60", true, launchDate(60), &error);
        EXPECT_FALSE(error) << c.what;
        EXPECT_EQ(out[0].history->kind(), HistoryStatus::Kind::compared) << c.what;
        const auto saved = store.load(launchDate(60), false);
        ASSERT_TRUE(saved.has_value()) << c.what;
        EXPECT_EQ(saved->disks.at(kKey).back(), entry(60, launchDate(60))) << c.what;
        // The 60-entry limit holds after recording: L0 left and L60 arrived.
        EXPECT_EQ(saved->disks.at(kKey).size(), 60u) << c.what;

        const bool brokenAside =
            fs::exists(tmp.path() / ("history-weekly.broken-" + seconds + ".json"));
        // The not-JSON, other-version and negative-counter files are moved aside; a missing file
        // has nothing to move and a directory stays where it is.
        EXPECT_EQ(brokenAside, c.setAside) << c.what;
        if (c.leftAsItWas) {
            // The directory stands where the series file should be, so no series is written and
            // only its presence is checked.
            EXPECT_TRUE(fs::is_directory(store.longTermURL())) << c.what;
        } else {
            // A fresh series starts with the reading that left the 60.
            const auto longTerm = store.loadLongTerm(launchDate(60), false);
            ASSERT_TRUE(longTerm.has_value()) << c.what;
            EXPECT_EQ(longTerm->disks.at(kKey), std::vector{entry(0, launchDate(0))}) << c.what;
        }
    }
}

TEST(LongTermStore, RecordersRunningAtOnceLoseNothingInEitherFile) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    constexpr int kRecorders = 2;
    constexpr int kLaunches = 64;
    std::vector<pid_t> children;
    for (int r = 0; r < kRecorders; ++r) {
        // Separate processes, so the two recorders can meet only through the store's files on
        // disk.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each recorder its own disk, a launch a week: from the 61st on, each launch moves a
            // reading into the long-term series, which a lost update would drop.
            const std::string product = "Model " + std::to_string(r);
            for (int n = 0; n < kLaunches; ++n) {
                // One launch a week: launches 0 to 3 each have a week of their own when they leave
                // the 60, giving four long-term entries per disk.
                History::attach({disk(n, product)}, store,
                                "R" + std::to_string(r) + "-" + std::to_string(n), true,
                                kMonday + weeks{n});
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Each child must exit normally with status 0; a recorder that crashes fails the test.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto saved = store.load(kMonday, false);
    const auto longTerm = store.loadLongTerm(kMonday, false);
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(longTerm.has_value());
    for (int r = 0; r < kRecorders; ++r) {
        const std::string key = "builtIn|Model " + std::to_string(r) + "|512110190592";
        ASSERT_TRUE(saved->disks.contains(key)) << key;
        EXPECT_EQ(saved->disks.at(key).size(), HistoryFile::maxEntriesPerDisk) << key;
        ASSERT_TRUE(longTerm->disks.contains(key)) << key;
        // 64 launches less the 60 kept leave 4 weekly entries per disk.
        EXPECT_EQ(longTerm->disks.at(key).size(), kLaunches - HistoryFile::maxEntriesPerDisk)
            << key;
    }
}

TEST(LongTermTrends, TheForecastLooksBackOverBothFiles) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    // 60 readings in 60 hours say nothing about the pace of wear; a year of weekly readings does.
    HistoryFile recent;
    LongTermHistory weekly;
    for (int w = 0; w < 52; ++w) {
        SMARTReading r = reading(w);
        // Wear rises one point every four weeks: 0 at week 0, 12 at week 51.
        r.percentageUsed = static_cast<std::uint8_t>(w / 4);
        weekly.disks[kKey].push_back(HistoryEntry(kMonday + weeks{w}, "W", r));
    }
    for (int n = 0; n < 60; ++n) {
        SMARTReading r = reading(100 + n);
        r.percentageUsed = 13;
        // The recent 60 sit an hour apart in week 52, all at 13.
        recent.disks[kKey].push_back(HistoryEntry(kMonday + weeks{52} + hours{n}, "N", r));
    }
    ASSERT_FALSE(store.save(recent));
    SMARTReading now = reading(200);
    now.percentageUsed = 13;
    const DiskInfo current = diskReading(now);

    // Without the series file, only the 60 stored readings and the current one are seen: all at 13
    // and within about a week, so there is no rising pace.
    const auto without = History::attach({current}, store, "NOW", false, kMonday + weeks{53});
    const TrendSeries* wear = Trends::find(without[0].trends, "wear");
    ASSERT_NE(wear, nullptr);
    EXPECT_FALSE(Trends::daysUntilFullWear(*wear).has_value());

    ASSERT_FALSE(store.saveLongTerm(weekly));
    const auto with = History::attach({current}, store, "NOW", false, kMonday + weeks{53});
    wear = Trends::find(with[0].trends, "wear");
    ASSERT_NE(wear, nullptr);
    // 52 weekly points, 60 recent ones and the current reading.
    EXPECT_EQ(wear->points.size(), 52u + 60u + 1u);
    const auto days = Trends::daysUntilFullWear(*wear);
    ASSERT_TRUE(days.has_value());
    // About 4 weeks per point of wear and 87 points to go.
    EXPECT_GT(*days, 1500);
    EXPECT_LT(*days, 3000);
}

}  // namespace
}  // namespace quenwick
