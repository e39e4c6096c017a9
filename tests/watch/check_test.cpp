/*
 * Tests runCheck, the single check of watch mode. Each call reads the fixture machine's disks,
 * weighs them against the saved history and the record of what was already told, and sends notices
 * through the notifier it is given. FixtureMachine holds pages and errno failures keyed by device
 * path, RecordingNotifier keeps what was sent, and every test works in its own TempDir. The tests
 * cover telling each worse state once, one session per check, refused reads and the helper retry,
 * notices that could not be sent, save errors, notice replacement, disks that stop answering, two
 * checks running at once and directory permissions.
 */
#include "watch/check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "core/history/history.h"
#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

namespace fs = std::filesystem;
using namespace quenwick::testing;

// Device paths that key the fixture's pages and failures. The expected summaries show the first as
// the built-in SSD and the second as the Thunderbolt disk.
constexpr const char* kBuiltIn = "/dev/nvme0";
constexpr const char* kThunderbolt = "/dev/nvme1";

// One notice a step expects: its exact summary, the text its body must begin with, and whether it
// is sent as critical.
struct Expected {
    std::string summary;
    std::string bodyStart;  // the most important finding comes first
    bool critical = false;
};

// One check in a sequence: the built-in disk's page values for that check, and the notices it must
// produce, in order.
struct Step {
    const char* what;
    std::optional<PageValues> builtIn;  // absent: the read is refused
    std::vector<Expected> notices;
};

// State carries from step to step because one TempDir and one machine are reused. A repeated
// state, or a refused read, sends nothing. A rise in media errors while still in caution is told
// again. After a healthier reading, the next worsening is news again.
TEST(WatchCheck, TellsEachWorseStateOnceAndNeverAnUnreadableDisk) {
    const std::string caution = "Built-in SSD (1 TB · Built-in) needs attention";
    const std::string danger = "Built-in SSD (1 TB · Built-in) is at risk";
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

    // After healthy, caution and then danger, the refused step leaves the recorded danger in
    // place, so the danger reading that follows it is not news.
    const Step steps[] = {
        {"healthy at first", healthy(), {}},
        {"healthy -> caution", worn(), {{caution, wear, false}}},
        {"the same state again", worn(), {}},
        {"errors grow, still caution", wornWithErrors, {{caution, wear, false}}},
        {"caution -> danger", failing(), {{danger, spare, true}}},
        {"danger again", failingLater, {}},
        {"refused in between", std::nullopt, {}},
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
        // Erasing first makes a step with no values a refused read, rather than a repeat of the
        // previous step's page.
        fixture.pages.erase(kBuiltIn);
        if (step.builtIn) fixture.pages[kBuiltIn] = makePage(*step.builtIn);
        // Cleared for each step, so the count below holds only this check's notices.
        notifier.sent.clear();
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(notifier.sent.size(), step.notices.size());
        for (std::size_t i = 0; i < step.notices.size(); ++i) {
            EXPECT_EQ(notifier.sent[i].summary, step.notices[i].summary);
            // rfind at position 0 checks that the body starts with bodyStart, so the most
            // important finding must come first.
            EXPECT_EQ(notifier.sent[i].body.rfind(step.notices[i].bodyStart, 0), 0u)
                << notifier.sent[i].body;
            EXPECT_EQ(notifier.sent[i].critical, step.notices[i].critical);
        }
        // The result lists as many notices as reached the notifier, and it reports no error from
        // either the history or the notified record.
        EXPECT_EQ(result.notices.size(), step.notices.size());
        EXPECT_FALSE(result.historyError);
        EXPECT_FALSE(result.notifiedError);
    }
}

// Each runCheck gets a fresh session, so three checks of the one disk leave three history entries,
// each tagged with a different session.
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
    // Reads the history back from the data directory that the fixture's machine writes to.
    const auto history = HistoryStore(dir.path("data")).load(Instant{}, false);
    ASSERT_TRUE(history.has_value());
    ASSERT_EQ(history->disks.size(), 1u);
    const auto& entries = history->disks.begin()->second;
    ASSERT_EQ(entries.size(), std::size(pages));
    EXPECT_NE(entries[0].session, entries[1].session);
    EXPECT_NE(entries[1].session, entries[2].session);
    // Entries keep check order, so the last one holds the failing page's wear.
    EXPECT_EQ(entries[2].percentageUsed, failing().percentageUsed);
}

// With no pages, every read is refused. Nothing at all is created under the TempDir, not even an
// empty directory.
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
    // Encodes the worn page as lowercase hex, two digits per byte, high nibble first; for example,
    // byte 0xA5 gives "a5".
    const auto page = makePage(worn());
    std::string hex;
    static constexpr char digits[] = "0123456789abcdef";
    for (const auto b : page) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    // The script appends its arguments to helper-ran, so the test can see whether it ran. It
    // prints "nvme1 0 0" followed by the hex page only when nvme1 is among its arguments.
    return dir.write("helper.sh",
                     "#!/bin/sh\necho \"$@\" >> '" + dir.path("helper-ran") +
                         "'\n"
                         "for n in \"$@\"; do [ \"$n\" = nvme1 ] && echo \"nvme1 0 0 " +
                         hex +
                         "\"; done\n"
                         "exit 0\n",
                     true);
}

// Only nvme0 has a page, so nvme1 is refused and is the disk left for the helper. Without root,
// helperAllowed is asked exactly once, and the helper runs only when it answers yes. As root the
// helper is not run at all.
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
        // Set after fixture.machine, so this value overrides whatever the fixture chose.
        machine.isRoot = c.root;
        int asked = 0;
        // Counts the questions, so the test can check that the answer is sought once and not once
        // per disk.
        machine.helperAllowed = [&] {
            ++asked;
            return c.allowed;
        };
        // Points the helper command at the script instead of the installed helper.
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
        // The summary names the Thunderbolt disk, which shows that the helper's nvme1 line was
        // judged.
        if (c.helperRuns) {
            EXPECT_EQ(notifier.sent[0].summary,
                      "Extreme Pro SSD 2TB (2 TB · Thunderbolt or PCI Express) needs attention");
        }
    }
}

// A notice that was not sent stays pending. With no notifier it is listed but not sent. With a
// notifier that refuses it, it is listed again. Once it is delivered, the next check lists
// nothing.
TEST(WatchCheck, ANoticeThatCouldNotBeSentIsToldAtTheNextCheck) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    fixture.pages[kBuiltIn] = makePage(worn());

    // A null notifier means nothing can be sent, yet the notice still appears in the result,
    // marked unsent.
    const CheckResult noBus = runCheck(machine, newSession(), nullptr, "en_US");
    ASSERT_EQ(noBus.notices.size(), 1u);
    EXPECT_FALSE(noBus.notices[0].sent);

    RecordingNotifier refusing;
    // With accept false, the recording notifier declines the notice, so it stays pending for the
    // next check.
    refusing.accept = false;
    EXPECT_EQ(runCheck(machine, newSession(), &refusing, "en_US").notices.size(), 1u);

    RecordingNotifier notifier;
    const CheckResult told = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_TRUE(told.notices[0].sent);
    EXPECT_TRUE(runCheck(machine, newSession(), &notifier, "en_US").notices.empty());
}

// The history path runs through a regular file, so the save fails with not_a_directory. The notice
// is still sent despite that.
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

// Each notice says what changed since the last one about the disk, and takes its place.
TEST(WatchCheck, SaysWhatChangedAndReplacesTheDisksLastNotice) {
    // Three worsening readings: errors rise from 3 to 9 while in caution, then the disk reaches
    // danger with the same nine errors. powerOnHours grows each time.
    PageValues threeErrors = worn();
    threeErrors.mediaErrors = 3;
    threeErrors.powerOnHours = 1150;
    PageValues nineErrors = threeErrors;
    nineErrors.mediaErrors = 9;
    nineErrors.powerOnHours = 1160;
    PageValues failingWithNine = failing();
    failingWithNine.mediaErrors = 9;
    failingWithNine.powerOnHours = 1300;
    // replaces is the id of the notice that the new one takes the place of. Going by these
    // expectations, notices get ids 1, 2 and 3 in turn, each replacing the one before, and the
    // first replaces 0.
    struct Step {
        const char* what;
        PageValues page;
        std::vector<std::string> bodyLines;
        std::uint32_t replaces;
    } steps[] = {
        {"first caution",
         threeErrors,
         {"85% of the disk's rated write endurance is used up.",
          "Make sure your backup is up to date, and check again in a few weeks."},
         0},
        {"errors rise",
         nineErrors,
         {"85% of the disk's rated write endurance is used up.", "Data errors rose from 3 to 9.",
          "Errors are increasing. Back up your data now and plan to replace this disk."},
         1},
        {"caution -> danger",
         failingWithNine,
         {"The disk's reserve space for replacing worn-out parts is running low.",
          "Worse than at the last notice, when it needed attention.",
          "Back up your data now, before anything else."},
         2},
    };
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fixture.pages[kBuiltIn] = makePage(step.page);
        notifier.sent.clear();
        runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(notifier.sent.size(), 1u);
        std::string body;
        // Joins the expected lines with newlines and no trailing newline, so the whole body can be
        // compared.
        for (const auto& line : step.bodyLines) body += (body.empty() ? "" : "\n") + line;
        EXPECT_EQ(notifier.sent[0].body, body);
        EXPECT_EQ(notifier.sent[0].replaces, step.replaces);
    }
    // The last notice's id is kept with the disk's state, across processes.
    const auto record = machine.notified->load(Instant{});
    // One disk state is stored, and it holds the third notice's id.
    ASSERT_EQ(record.states.size(), 1u);
    EXPECT_EQ(record.states.begin()->second.noticeId, 3u);
}

// A disk in trouble that stops answering is told once; one that merely sleeps, or that this user
// may not read, is not news.
TEST(WatchCheck, ADiskInTroubleThatCanNoLongerBeReadIsToldOnce) {
    // A failing disk is told. A refused read after that is silent. An EIO failure is told once, as
    // critical, replacing notice 1. A later reading as bad as before is silent, and a second EIO
    // after it is told again.
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    RecordingNotifier notifier;
    fixture.pages[kBuiltIn] = makePage(failing());
    ASSERT_EQ(runCheck(machine, newSession(), &notifier, "en_US").notices.size(), 1u);

    fixture.pages.erase(kBuiltIn);  // refused (EACCES): no news
    EXPECT_TRUE(runCheck(machine, newSession(), &notifier, "en_US").notices.empty());

    // With a failure set, the fixture's read of this device fails with EIO instead of being
    // refused.
    fixture.failures[kBuiltIn] = EIO;
    notifier.sent.clear();
    const CheckResult lost = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_FALSE(lost.anyRead);
    EXPECT_EQ(notifier.sent[0].summary, "Built-in SSD (1 TB · Built-in) can no longer be read");
    EXPECT_NE(notifier.sent[0].body.find("Back up your data now"), std::string::npos)
        << notifier.sent[0].body;
    EXPECT_TRUE(notifier.sent[0].critical);
    EXPECT_EQ(notifier.sent[0].replaces, 1u);
    // A second check with the same EIO is not news.
    EXPECT_TRUE(runCheck(machine, newSession(), &notifier, "en_US").notices.empty());

    // Back, as bad as before: nothing new. Were it to go quiet again, that is told again.
    fixture.failures.clear();
    PageValues later = failing();
    later.powerOnHours = 1300;
    fixture.pages[kBuiltIn] = makePage(later);
    EXPECT_TRUE(runCheck(machine, newSession(), &notifier, "en_US").notices.empty());
    fixture.failures[kBuiltIn] = EIO;
    EXPECT_EQ(runCheck(machine, newSession(), &notifier, "en_US").notices.size(), 1u);

    // A disk that was healthy going quiet is not told.
    TempDir other;
    // A separate directory and fixture, so the healthy disk has no earlier notices or history.
    FixtureMachine healthyFixture;
    const Machine healthyMachine = healthyFixture.machine(other);
    healthyFixture.pages[kBuiltIn] = makePage(healthy());
    runCheck(healthyMachine, newSession(), &notifier, "en_US");
    healthyFixture.failures[kBuiltIn] = EIO;
    EXPECT_TRUE(runCheck(healthyMachine, newSession(), &notifier, "en_US").notices.empty());
}

// A record that is damaged, or no file at all, is named with its path; what the user was already
// told is not told again, since the history shows the disk unchanged since the last check.
TEST(WatchCheck, ALostRecordIsNamedAndTheHistoryKeepsOldNewsFromBeingToldAgain) {
    // Two ways of losing the notified record after a first notice: a truncated JSON file, or a
    // directory standing at its path.
    struct Case {
        const char* what;
        bool directory;
    } cases[] = {{"damaged file", false}, {"a directory in its place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FixtureMachine fixture;
        const Machine machine = fixture.machine(dir);
        RecordingNotifier notifier;
        fixture.pages[kBuiltIn] = makePage(worn());
        ASSERT_EQ(runCheck(machine, newSession(), &notifier, "en_US").notices.size(), 1u);

        const fs::path record = machine.notified->file;
        fs::remove(record);
        if (c.directory)
            fs::create_directory(record);
        else
            dir.write("state/quenwick/notified.json", "{\"version\":1,\"disks\":{\"k\":");
        // Two rounds in which only powerOnHours moves (+10, then +20), so the history shows the
        // disk unchanged and no notice goes out. The damaged file is named in round 0 only. The
        // directory is named in every round and is also reported as notifiedError.
        for (int round = 0; round < 2; ++round) {
            PageValues same = worn();
            same.powerOnHours += 10 * (round + 1);
            fixture.pages[kBuiltIn] = makePage(same);
            const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
            EXPECT_TRUE(result.notices.empty()) << "round " << round;
            if (c.directory || round == 0) {
                ASSERT_EQ(result.notifiedProblems.size(), 1u) << "round " << round;
                EXPECT_NE(result.notifiedProblems[0].find(record.string()), std::string::npos)
                    << result.notifiedProblems[0];
            } else {
                EXPECT_TRUE(result.notifiedProblems.empty()) << result.notifiedProblems[0];
            }
            EXPECT_EQ(result.notifiedError.has_value(), c.directory);
        }
        if (!c.directory) {
            // Set aside beside it, not overwritten.
            int asides = 0;
            // Exactly one notified.broken-* file must appear in the record's directory.
            for (const auto& entry : fs::directory_iterator(record.parent_path()))
                asides += entry.path().filename().string().starts_with("notified.broken-");
            EXPECT_EQ(asides, 1);
        }
        // What got worse is still told.
        fixture.pages[kBuiltIn] = makePage(failing());
        EXPECT_EQ(runCheck(machine, newSession(), &notifier, "en_US").notices.size(), 1u);
    }
}

// `quenwick --watch --once` beside the watcher's own check: the record is locked from its load
// to its save, so the two never both tell the same state.
TEST(WatchCheck, TwoChecksAtTheSameMomentTellEachStateOnce) {
    // Two forked children run the same check at once in a shared TempDir. Each writes the number
    // of notices it sent, as one digit, to a pipe. With the record locked from load to save, the
    // counts must add up to two, one for each disk.
    TempDir dir;
    FixtureMachine fixture;
    fixture.pages[kBuiltIn] = makePage(worn());
    fixture.pages[kThunderbolt] = makePage(failing());
    const Machine machine = fixture.machine(dir);
    // A slow notification service widens the window in which both could read the old record.
    class SlowNotifier : public RecordingNotifier {
      public:
        // Sleeps 200 ms before each send, holding the check inside its locked section for longer.
        std::optional<std::uint32_t> notify(const Notice& notice) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return RecordingNotifier::notify(notice);
        }
    };
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves with _exit, which skips the parent's test teardown. Its exit status is
        // 1 when the record reported problems.
        if (pid == 0) {
            ::close(pipes[0]);
            SlowNotifier notifier;
            const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
            // The count fits in one character only while it is at most 9.
            const char sent = static_cast<char>('0' + notifier.sent.size());
            (void)!::write(pipes[1], &sent, 1);
            ::_exit(result.notifiedProblems.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(pipes[1]);
    // Closing the parent's write end first lets read return 0 once both children have exited.
    int total = 0;
    char sent;
    while (::read(pipes[0], &sent, 1) == 1) total += sent - '0';
    ::close(pipes[0]);
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Each child must exit normally with status 0, so neither child found a problem with the
        // record.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(total, 2) << "each of the two disks told once";
}

// The check creates both the state directory and its quenwick subdirectory. Each must have exactly
// owner_all, with no group or other bits set.
TEST(WatchCheck, StateDirectoriesAreTheUsersAlone) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    fixture.pages[kBuiltIn] = makePage(worn());
    RecordingNotifier notifier;
    runCheck(machine, newSession(), &notifier, "en_US");
    for (const fs::path& made : {fs::path(dir.path("state")), fs::path(dir.path("state/quenwick"))})
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
}

}  // namespace
}  // namespace quenwick::Watch
