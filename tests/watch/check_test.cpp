#include "watch/check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/history/history.h"
#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

namespace fs = std::filesystem;
using namespace quenwick::testing;

constexpr const char* kBuiltIn = "/dev/nvme0";
constexpr const char* kThunderbolt = "/dev/nvme1";

struct Expected {
    std::string summary;
    std::string bodyStart;  // the most important finding comes first
    bool critical = false;
};

struct Step {
    const char* what;
    std::optional<PageValues> builtIn;  // absent: the read is refused
    std::vector<Expected> notices;
};

TEST(WatchCheck, TellsEachWorseStateOnceAndNeverAnUnreadableDisk) {
    const std::string caution = "Built-in SSD needs attention";
    const std::string danger = "Built-in SSD is at risk";
    const std::string wear = "85% of the disk's rated write endurance is used up.";
    const std::string spare =
        "The disk's reserve space for replacing worn-out parts is running low.";
    PageValues wornWithErrors = worn();
    wornWithErrors.mediaErrors = 3;
    wornWithErrors.powerOnHours = 1150;
    PageValues failingLater = failing();
    failingLater.powerOnHours = 1300;
    PageValues healthyAgain = healthy();  // a replaced disk of the same model and size
    PageValues wornAgain = worn();

    const Step steps[] = {
        {"healthy at first", healthy(), {}},
        {"healthy -> caution", worn(), {{caution, wear, false}}},
        {"the same state again", worn(), {}},
        {"errors grow, still caution", wornWithErrors, {{caution, wear, false}}},
        {"caution -> danger", failing(), {{danger, spare, true}}},
        {"danger again", failingLater, {}},
        {"unreadable in between", std::nullopt, {}},
        {"danger after being unreadable", failingLater, {}},
        {"better again", healthyAgain, {}},
        {"worse again after getting better", wornAgain, {{caution, wear, false}}},
    };

    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fixture.pages.erase(kBuiltIn);
        if (step.builtIn) fixture.pages[kBuiltIn] = makePage(*step.builtIn);
        notifier.sent.clear();
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(notifier.sent.size(), step.notices.size());
        for (std::size_t i = 0; i < step.notices.size(); ++i) {
            EXPECT_EQ(notifier.sent[i].summary, step.notices[i].summary);
            EXPECT_EQ(notifier.sent[i].body.rfind(step.notices[i].bodyStart, 0), 0u)
                << notifier.sent[i].body;
            EXPECT_EQ(notifier.sent[i].critical, step.notices[i].critical);
        }
        EXPECT_EQ(result.notices.size(), step.notices.size());
        EXPECT_FALSE(result.historyError);
        EXPECT_FALSE(result.notifiedError);
    }
}

TEST(WatchCheck, EachCheckIsALaunchOfItsOwn) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    const PageValues pages[] = {healthy(), worn(), failing()};
    for (const PageValues& page : pages) {
        fixture.pages[kBuiltIn] = makePage(page);
        runCheck(machine, newSession(), &notifier, "en_US");
    }
    const auto history = HistoryStore(dir.path("data")).load(Instant{}, false);
    ASSERT_TRUE(history.has_value());
    ASSERT_EQ(history->disks.size(), 1u);
    const auto& entries = history->disks.begin()->second;
    ASSERT_EQ(entries.size(), std::size(pages));
    EXPECT_NE(entries[0].session, entries[1].session);
    EXPECT_NE(entries[1].session, entries[2].session);
    EXPECT_EQ(entries[2].percentageUsed, failing().percentageUsed);
}

TEST(WatchCheck, WritesNothingWhenNothingCouldBeRead) {
    TempDir dir;
    FixtureMachine fixture;  // no pages: every read refused
    RecordingNotifier notifier;
    const CheckResult result = runCheck(fixture.machine(dir), newSession(), &notifier, "en_US");
    EXPECT_FALSE(result.anyRead);
    EXPECT_TRUE(notifier.sent.empty());
    EXPECT_TRUE(fs::is_empty(dir.path("")));
}

// A helper that leaves a mark when run and reads nvme1 as a worn disk.
std::string helperScript(TempDir& dir) {
    const auto page = makePage(worn());
    std::string hex;
    static constexpr char digits[] = "0123456789abcdef";
    for (const auto b : page) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return dir.write("helper.sh",
                     "#!/bin/sh\necho \"$@\" >> '" + dir.path("helper-ran") +
                         "'\n"
                         "for n in \"$@\"; do [ \"$n\" = nvme1 ] && echo \"nvme1 0 0 " +
                         hex +
                         "\"; done\n"
                         "exit 0\n",
                     true);
}

TEST(WatchCheck, RunsTheHelperOnlyWhenPolkitAllowsItWithoutAPrompt) {
    struct Case {
        const char* what;
        bool root;
        bool allowed;
        bool helperRuns;
    } cases[] = {
        {"polkit says no", false, false, false},
        {"polkit says yes", false, true, true},
        {"root needs no helper", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FixtureMachine fixture;
        fixture.pages[kBuiltIn] = makePage(healthy());  // nvme1 is refused
        Machine machine = fixture.machine(dir);
        const std::string helper = helperScript(dir);
        machine.isRoot = c.root;
        int asked = 0;
        machine.helperAllowed = [&] {
            ++asked;
            return c.allowed;
        };
        machine.helperCommand = [&] {
            platform::HelperCommand command;
            command.argv = {helper};
            return command;
        };
        RecordingNotifier notifier;
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        EXPECT_EQ(result.helperRun, c.helperRuns);
        EXPECT_EQ(fs::exists(dir.path("helper-ran")), c.helperRuns);
        if (!c.root) {
            EXPECT_EQ(asked, 1);
        }
        // What the helper read is judged like a direct read: the worn Thunderbolt disk is told.
        ASSERT_EQ(notifier.sent.size(), c.helperRuns ? 1u : 0u);
        if (c.helperRuns) {
            EXPECT_EQ(notifier.sent[0].summary, "Extreme Pro SSD 2TB needs attention");
        }
    }
}

TEST(WatchCheck, ANoticeThatCouldNotBeSentIsToldAtTheNextCheck) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    fixture.pages[kBuiltIn] = makePage(worn());

    const CheckResult noBus = runCheck(machine, newSession(), nullptr, "en_US");
    ASSERT_EQ(noBus.notices.size(), 1u);
    EXPECT_FALSE(noBus.notices[0].sent);

    RecordingNotifier refusing;
    refusing.accept = false;
    EXPECT_EQ(runCheck(machine, newSession(), &refusing, "en_US").notices.size(), 1u);

    RecordingNotifier notifier;
    const CheckResult told = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_TRUE(told.notices[0].sent);
    EXPECT_TRUE(runCheck(machine, newSession(), &notifier, "en_US").notices.empty());
}

TEST(WatchCheck, NamesAHistoryThatCannotBeSavedAndStillNotifies) {
    TempDir dir;
    FixtureMachine fixture;
    Machine machine = fixture.machine(dir);
    dir.write("not-a-directory", "");
    machine.history = HistoryStore(dir.path("not-a-directory") + "/quenwick");
    fixture.pages[kBuiltIn] = makePage(worn());
    RecordingNotifier notifier;
    const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_TRUE(result.historyError.has_value());
    EXPECT_EQ(*result.historyError, std::errc::not_a_directory);
    EXPECT_EQ(notifier.sent.size(), 1u);
}

}  // namespace
}  // namespace quenwick::Watch
