/*
 * Checks that a save killed at any moment leaves history.json holding one whole version. A child
 * process saves two large files in turn without end and is killed with SIGKILL after a random
 * delay. The parent then loads the file and requires it to equal one of the three versions it
 * knows. After fifty rounds, load and save must still work with whatever the killed writers left,
 * and no file may have been set aside as broken.
 */
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/history/history_file.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A file near the largest the limits allow, so that a write takes long enough to be interrupted.
HistoryFile largeFile(std::uint64_t seed) {
    HistoryFile f;
    // maxDisks keys with maxEntriesPerDisk entries each. The seed enters keys and values, so the
    // three versions differ from each other.
    for (std::uint64_t k = 0; k < HistoryFile::maxDisks; ++k) {
        auto& entries = f.disks["usb|Disk " + std::to_string(k) + "|" + std::to_string(seed)];
        for (std::uint64_t i = 0; i < HistoryFile::maxEntriesPerDisk; ++i) {
            HistoryEntry e;
            e.date = Instant{seconds{1700000000 + static_cast<std::int64_t>(i * 3600 + seed)}};
            e.session = "SESSION-" + std::to_string(seed) + "-" + std::to_string(i);
            e.percentageUsed = static_cast<std::int64_t>(seed % 256);
            e.availableSpare = static_cast<std::int64_t>(i);
            e.mediaErrorsLow = seed * 1000003 + i;
            e.writtenLow = std::numeric_limits<std::uint64_t>::max() - seed - i;
            e.powerHoursLow = i;
            entries.push_back(std::move(e));
        }
    }
    return f;
}

TEST(HistorySaveCrash, AKilledSaveNeverLeavesATornFile) {
    std::string pattern = (fs::temp_directory_path() / "qwk-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const HistoryStore store(dir);

    const HistoryFile versions[] = {largeFile(1), largeFile(2), largeFile(3)};
    // The encoded text must pass 300000 bytes, or most kills would fall between writes rather than
    // during one.
    ASSERT_GT(encodeHistory(versions[0]).size(), 300000u);
    // A save that succeeds returns nothing that tests true. Version 0 is on disk before any child
    // runs, so every load has a whole file to find.
    ASSERT_FALSE(store.save(versions[0]));
    const Instant now = Instant{seconds{1765635785}};

    // A fixed seed gives the same delays on each run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicros(0, 25000);
    int killedWhileRunning = 0;
    for (int round = 0; round < 50; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child loops forever and ends only when killed.
            for (unsigned i = 0;; ++i) (void)store.save(versions[1 + i % 2]);
        }
        std::this_thread::sleep_for(microseconds{delayMicros(random)});
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Counts kills that found the child still running; all fifty must, so the child never
        // exited on its own.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedWhileRunning;

        const auto loaded = store.load(now, false);
        ASSERT_TRUE(loaded.has_value()) << "round " << round;
        const bool whole =
            *loaded == versions[0] || *loaded == versions[1] || *loaded == versions[2];
        ASSERT_TRUE(whole) << "round " << round << ": history.json is not a complete version";
    }
    EXPECT_EQ(killedWhileRunning, 50);

    // Whatever temporary files the killed writers left, load and save work as usual and
    // nothing is mistaken for a broken history.
    const auto loaded = store.load(now, true);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_NE(*loaded, HistoryFile());
    ASSERT_FALSE(store.save(versions[0]));
    EXPECT_EQ(store.load(now, true), versions[0]);
    for (const auto& e : fs::directory_iterator(dir)) {
        // rfind at position 0 is a prefix test for the name under which a broken history would be
        // set aside.
        EXPECT_EQ(e.path().filename().string().rfind("history.broken-", 0), std::string::npos);
    }

    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace quenwick
