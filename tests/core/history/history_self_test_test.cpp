// The newest self-test through the history: recorded with each reading, and news once, when it
// differs from what the compared reading recorded.
#include <gtest/gtest.h>

#include <chrono>

#include "core/history/history.h"

namespace quenwick {
namespace {

using namespace std::chrono;
using enum SelfTestKind;
using enum SelfTestOutcome;

const Instant kT0 = Instant{sys_days{2026y / 12 / 13}} + hours{14};

// A log with these results, newest first; absent: the controller gave no self-test log.
SMARTReading nvme(std::uint64_t hours, std::optional<std::optional<SelfTestResult>> newest) {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.powerOnHours = {hours, 0};
    // An outer nullopt leaves selfTest unset, so there is no log at all; an inner nullopt gives a
    // log that holds no newest result. The cases below depend on that difference.
    if (newest) {
        r.selfTest = NvmeSelfTestLog{};
        r.selfTest->newest = *newest;
    }
    return r;
}

// Name, model, connection and size are the same in every call, so each reading describes one disk.
// The statuses returned are looked up by the name "nvme0n1".
DiskInfo disk(const SMARTReading& r) {
    return DiskInfo("nvme0n1", std::string("Model X"), Connection::builtIn(), 512110190592, true,
                    {}, ReadOutcome::read(r));
}

// The two results differ in kind, outcome and hours, and only the failure carries the fourth
// field.
const SelfTestResult kPassed{extendedTest, passed, 4660, {}};
const SelfTestResult kFailed{shortTest, failed, 4700, 123456};

// Each case records a first launch, then a second launch 30 hours later, and reads the second
// launch's comparison. News is the new result stamped with the later instant.
TEST(SelfTestHistory, NewsWhenTheNewestResultDiffersFromTheComparedReadings) {
    using Log = std::optional<std::optional<SelfTestResult>>;
    const Log noLog = std::nullopt;
    // This is a log that was read but holds no result, unlike noLog, where no log was read.
    const Log none = std::optional<SelfTestResult>();
    struct Case {
        const char* name;
        Log before, now;
        std::optional<SelfTestResult> news;
    };
    const Case cases[] = {
        {"never tested, then a pass", none, Log(kPassed), kPassed},
        {"a pass, then a failure", Log(kPassed), Log(kFailed), kFailed},
        {"the same pass again", Log(kPassed), Log(kPassed), std::nullopt},
        {"the same test at other hours", Log(kPassed),
         Log(SelfTestResult{extendedTest, passed, 4661, {}}),
         SelfTestResult{extendedTest, passed, 4661, {}}},
        // An entry an older program wrote (or a log not read then) cannot say what is new.
        {"nothing recorded before", noLog, Log(kPassed), std::nullopt},
        {"no log now", Log(kPassed), noLog, std::nullopt},
        {"a log emptied since", Log(kPassed), none, std::nullopt},
        {"never tested, still", none, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFile file;
        // Each case starts from an empty file, so no case sees another case's entries.
        History::apply({disk(nvme(100, c.before))}, file, "FIRST", kT0, true);
        const Instant later = kT0 + hours{30};
        const auto statuses = History::apply({disk(nvme(130, c.now))}, file, "SECOND", later, true);
        // A comparison exists in every case, with or without news, because the second launch
        // always has the first launch's reading to compare with.
        const HistoryComparison* comparison = statuses.at("nvme0n1").comparison();
        ASSERT_NE(comparison, nullptr);
        if (!c.news) {
            EXPECT_EQ(comparison->selfTest, std::nullopt);
            continue;
        }
        EXPECT_EQ(comparison->selfTest, (SelfTestNews{*c.news, later}));
    }
}

TEST(SelfTestHistory, RecordedWithEachReadingAndNewsOnlyOnce) {
    HistoryFile file;
    const std::optional<SelfTestResult> none;
    // Launch A records a log with no result, so B's failure counts as news.
    History::apply({disk(nvme(100, none))}, file, "A", kT0, true);
    const auto second =
        History::apply({disk(nvme(110, kFailed))}, file, "B", kT0 + hours{10}, true);
    ASSERT_TRUE(second.at("nvme0n1").comparison()->selfTest);
    // A second scan of the same launch still compares with the earlier launch's reading.
    const auto again = History::apply({disk(nvme(111, kFailed))}, file, "B", kT0 + hours{11}, true);
    // The news is stamped with this scan's time, not with the first B scan's time.
    EXPECT_EQ(again.at("nvme0n1").comparison()->selfTest, (SelfTestNews{kFailed, kT0 + hours{11}}));
    const auto third = History::apply({disk(nvme(120, kFailed))}, file, "C", kT0 + hours{20}, true);
    // C compares with B's reading, which already recorded kFailed, so there is nothing new.
    EXPECT_EQ(third.at("nvme0n1").comparison()->selfTest, std::nullopt) << "told once";

    // There are four applies but only three entries: the second scan of launch B adds no entry of
    // its own.
    const auto& entries = file.disks.begin()->second;
    ASSERT_EQ(entries.size(), 3u);
    // An empty NewestSelfTest means a log with no result, which is not the same as nullopt.
    EXPECT_EQ(entries[0].selfTest, NewestSelfTest{});
    EXPECT_EQ(entries[1].selfTest, NewestSelfTest{kFailed});
    EXPECT_EQ(entries[2].selfTest, NewestSelfTest{kFailed});
    // And through the file's text.
    EXPECT_EQ(decodeHistory(encodeHistory(file)), file);
}

// An entry built from an ATA reading takes its newestSelfTest as it is: a set value stays set, and
// a reset value gives nullopt.
TEST(SelfTestHistory, AtaEntriesKeepTheirsToo) {
    AtaReading r;
    r.newestSelfTest = NewestSelfTest{kFailed};
    EXPECT_EQ(HistoryEntry(kT0, "S", r).selfTest, NewestSelfTest{kFailed});
    r.newestSelfTest.reset();
    EXPECT_EQ(HistoryEntry(kT0, "S", r).selfTest, std::nullopt);
}

}  // namespace
}  // namespace quenwick
