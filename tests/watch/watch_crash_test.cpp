/*
 * Checks that a watcher killed at a random moment mid-check never leaves a torn history or
 * notified file. A forked child runs checks without end on a crowded history while the parent
 * kills it after a random delay, then decodes both files. After 30 rounds, one more ordinary check
 * must still read the disk and save its history.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "watch/check.h"
#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using namespace quenwick::testing;

// Reads the whole file as raw bytes, so a torn file reaches the decoder as it is; a missing file
// gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A history near its largest, so that each check's save takes long enough to be interrupted.
HistoryFile crowdedHistory() {
    // Fills one disk short of the limit, each disk with the most entries allowed, one hour apart.
    // The disk keys are distinct, so none merge.
    HistoryFile f;
    for (std::uint64_t k = 0; k + 1 < HistoryFile::maxDisks; ++k) {
        auto& entries = f.disks["usb|Disk " + std::to_string(k) + "|1"];
        for (std::uint64_t i = 0; i < HistoryFile::maxEntriesPerDisk; ++i) {
            HistoryEntry e;
            e.date = Instant{seconds{1700000000 + static_cast<std::int64_t>(i * 3600)}};
            e.session = "SESSION-" + std::to_string(k) + "-" + std::to_string(i);
            e.powerHoursLow = i;
            entries.push_back(std::move(e));
        }
    }
    return f;
}

TEST(WatchCrash, AWatcherKilledDuringACheckLeavesTheFilesWhole) {
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    // The crowded history must be written before any round, so each round starts from a file the
    // decoder accepts; the assertion expects `save` to report false here.
    ASSERT_FALSE(machine.history->save(crowdedHistory()));
    const std::string historyPath = machine.history->fileURL.string();
    const std::string notifiedPath = machine.notified->file.string();

    // A fixed seed gives the same 30 kill delays, between 0 and 30 ms, on every run, so a failing
    // round can be repeated.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> delayMicros(0, 30000);
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this loop; only the parent's SIGKILL ends it. Its changes to
        // `fixture` stay in its own memory, but the history and notified files on disk are the
        // same ones the parent reads.
        if (pid == 0) {
            RecordingNotifier notifier;
            const PageValues pages[] = {healthy(), worn(), failing()};
            for (unsigned i = 0;; ++i) {
                PageValues page = pages[i % 3];
                page.powerOnHours += i;  // keeps every reading comparable with the one before
                fixture.pages["/dev/nvme0"] = makePage(page);
                runCheck(machine, newSession(), &notifier, "en_US");
            }
        }
        std::this_thread::sleep_for(microseconds{delayMicros(random)});
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const auto history = decodeHistory(contents(historyPath));
        ASSERT_TRUE(history.has_value()) << "round " << round << ": history.json is torn";
        EXPECT_TRUE(history->valuesInRange());
        // None of the crowded disks may be lost, even when the kill lands in the middle of a save.
        EXPECT_GE(history->disks.size(), HistoryFile::maxDisks - 1) << "round " << round;
        // The notified file may not exist yet if no check got far enough to write it; when it
        // exists, it must decode.
        if (std::filesystem::exists(notifiedPath)) {
            ASSERT_TRUE(decodeNotified(contents(notifiedPath)).has_value()) << "round " << round;
        }
    }
    // Whatever the killed checks left behind, the next check runs as usual.
    fixture.pages["/dev/nvme0"] = makePage(healthy());
    RecordingNotifier notifier;
    const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
    EXPECT_TRUE(result.anyRead);
    EXPECT_FALSE(result.historyError);
}

}  // namespace
}  // namespace quenwick::Watch
