// A self-test that ended since the last check is told once, through the history: calm for a
// pass or an interrupted test, as danger for a failure.
#include <gtest/gtest.h>

#include "watch/check.h"
#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using namespace quenwick::testing;

constexpr const char* kBuiltIn = "/dev/nvme0";
using SelfTestLog = std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE>;

struct LogEntry {
    std::uint8_t test;    // 1 short, 2 extended
    std::uint8_t result;  // 0 passed, 1 aborted, 7 failed segment
    std::uint64_t hours;
    std::optional<std::uint64_t> lba = std::nullopt;
};

// A controller's log 06h: the entries newest first, the rest unused.
SelfTestLog selfTestLog(const std::vector<LogEntry>& entries) {
    SelfTestLog log{};
    for (std::size_t i = 0; i < 20; ++i) log[4 + i * 28] = 0x0F;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = log.data() + 4 + i * 28;
        e[0] = static_cast<std::uint8_t>(entries[i].test << 4 | entries[i].result);
        e[1] = entries[i].result == 7 ? 1 : 0;
        e[2] = entries[i].lba ? 0x02 : 0x00;
        for (int b = 0; b < 8; ++b) {
            e[4 + b] = static_cast<std::uint8_t>(entries[i].hours >> (8 * b));
            e[16 + b] = static_cast<std::uint8_t>(entries[i].lba.value_or(0) >> (8 * b));
        }
    }
    return log;
}

struct Expected {
    std::string summary;
    std::string bodyStart;
    std::vector<std::string> bodyHas;
    bool critical;
    bool replacesTheVerdictNotice;
};

struct Step {
    const char* what;
    std::vector<LogEntry> log;  // newest first
    std::vector<Expected> notices;
};

TEST(WatchSelfTest, ANewResultIsToldOnce) {
    const std::string name = "Built-in SSD (1 TB · Built-in)";
    const std::string fault =
        "A short self-test found a fault when the disk had been powered on for 1,001 hours.";
    const LogEntry passed{2, 0, 1000};
    const LogEntry failed{1, 7, 1001, 123456};
    const LogEntry failedAgain{2, 7, 1002, 654321};
    const LogEntry aborted{2, 1, 1003};
    const Step steps[] = {
        {"never tested", {}, {}},
        {"an extended pass",
         {passed},
         {{name + " passed its self-test", "Extended test passed on December ", {}, false, false}}},
        {"the same pass at the next check", {passed}, {}},
        // The failure makes the disk a danger: the notice on the verdict tells the test too.
        {"a short test failed",
         {failed, passed},
         {{name + " is at risk",
           fault,
           {"\nShort test failed on December ", " at LBA 123456.\n"},
           true,
           true}}},
        {"the same failure", {failed, passed}, {}},
        // Already a danger: no notice on the verdict, so the new failure goes out on its own.
        {"another failure",
         {failedAgain, failed, passed},
         {{name + " failed its self-test",
           "Extended test failed on December ",
           {" at LBA 654321.\n"},
           true,
           false}}},
        {"an interrupted test",
         {aborted, failedAgain, failed, passed},
         {{name + " did not finish its self-test",
           "Extended test was interrupted on December ",
           {},
           false,
           false}}},
        {"nothing new", {aborted, failedAgain, failed, passed}, {}},
    };

    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    fixture.pages[kBuiltIn] = makePage(healthy());
    std::uint32_t verdictNotice = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fixture.selfTestLogs[kBuiltIn] = selfTestLog(step.log);
        notifier.sent.clear();
        const std::uint32_t firstId = notifier.nextId;
        runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(notifier.sent.size(), step.notices.size());
        for (std::size_t i = 0; i < step.notices.size(); ++i) {
            const Notice& sent = notifier.sent[i];
            const Expected& expected = step.notices[i];
            EXPECT_EQ(sent.summary, expected.summary);
            EXPECT_EQ(sent.body.rfind(expected.bodyStart, 0), 0u) << sent.body;
            for (const auto& piece : expected.bodyHas)
                EXPECT_NE(sent.body.find(piece), std::string::npos) << piece << " in " << sent.body;
            EXPECT_EQ(sent.critical, expected.critical);
            EXPECT_EQ(sent.key, "builtIn|Samsung SSD 980 PRO 1TB|1000204886016");
            // A notice on a test never takes the place of the disk's notice on its verdict.
            EXPECT_EQ(sent.replaces, expected.replacesTheVerdictNotice ? verdictNotice : 0u);
            if (expected.replacesTheVerdictNotice) verdictNotice = firstId + i;
        }
    }
}

TEST(WatchSelfTest, AFailedTestLeftUnsentIsStillToldByTheVerdict) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    fixture.pages[kBuiltIn] = makePage(healthy());
    fixture.selfTestLogs[kBuiltIn] = selfTestLog({});
    runCheck(machine, newSession(), &notifier, "en_US");
    fixture.selfTestLogs[kBuiltIn] = selfTestLog({{1, 7, 1001, 5}});
    notifier.accept = false;  // no notification service
    runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(notifier.sent.size(), 1u);
    notifier.accept = true;
    notifier.sent.clear();
    runCheck(machine, newSession(), &notifier, "en_US");
    // The history no longer calls the test new, but the danger it brought was never told.
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_TRUE(notifier.sent[0].critical);
    EXPECT_EQ(notifier.sent[0].body.find("Short test failed on"), std::string::npos);
    EXPECT_EQ(notifier.sent[0].body.rfind("A short self-test found a fault", 0), 0u);
}

}  // namespace
}  // namespace quenwick::Watch
