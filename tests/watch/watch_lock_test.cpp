/*
 * Checks the watcher lock two ways. In-process, it is held by one `WatchLock` at a time,
 * `runningWatcher` names the holder's pid, and the lock is freed when its holder is destroyed. As
 * real processes, a second `--watch` exits 0 at once and leaves the first holding the lock;
 * SIGTERM then ends the first cleanly and frees the lock.
 */
#include "watch/watch_lock.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using namespace quenwick::testing;

TEST(WatchLock, OneHolderAtATime) {
    TempDir dir;
    const std::filesystem::path path = dir.path("quenwick-watch.lock");
    EXPECT_FALSE(runningWatcher(path).has_value());
    {
        const WatchLock first = WatchLock::acquire(path);
        ASSERT_EQ(first.result(), WatchLock::Result::acquired);
        // A second acquire is refused even from the process that already holds the lock.
        EXPECT_EQ(WatchLock::acquire(path).result(), WatchLock::Result::heldByAnother);
        EXPECT_EQ(runningWatcher(path), ::getpid());
    }
    EXPECT_FALSE(runningWatcher(path).has_value());  // released with its holder
    EXPECT_EQ(WatchLock::acquire(path).result(), WatchLock::Result::acquired);
    // A lock path whose directory does not exist gives `failed`, not `heldByAnother`.
    EXPECT_EQ(WatchLock::acquire(dir.path("missing/dir/lock")).result(), WatchLock::Result::failed);
}

// Starts the program with a private runtime, data and state directory and no session bus.
pid_t startWatcher(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), QUENWICK_PROGRAM);
    // The bus address names a socket nobody listens on, so the program runs without a session bus.
    return spawn(args,
                 {"XDG_RUNTIME_DIR=" + dir.path(""), "XDG_DATA_HOME=" + dir.path("data"),
                  "XDG_STATE_HOME=" + dir.path("state"), "HOME=" + dir.path("home"),
                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path("no-bus"), "LANG=C.UTF-8"});
}

TEST(WatchLock, ASecondWatcherExitsAtOnceAndTheFirstEndsOnRequest) {
    TempDir dir;
    const std::filesystem::path lock = dir.path("quenwick-watch.lock");
    const pid_t first = startWatcher(dir, {"--watch"});
    ASSERT_GT(first, 0);
    const auto deadline = steady_clock::now() + seconds(10);
    // Polls every 20 ms, for up to 10 s, until the lock names the first watcher.
    while (runningWatcher(lock) != first && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(runningWatcher(lock), first) << "the first watcher never took the lock";

    const pid_t second = startWatcher(dir, {"--watch"});
    ASSERT_GT(second, 0);
    // Finding the lock taken is not an error: the second watcher exits with status 0 within 5 s.
    EXPECT_EQ(exitWithin(second, seconds(5)), 0);
    EXPECT_EQ(runningWatcher(lock), first);

    // How the window stops it: SIGTERM to the process the lock names.
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(exitWithin(first, seconds(5)), 0);
    EXPECT_FALSE(runningWatcher(lock).has_value());
    // Neither watcher checked yet, so neither wrote a history.
    EXPECT_FALSE(std::filesystem::exists(dir.path("data")));
}

}  // namespace
}  // namespace quenwick::Watch
