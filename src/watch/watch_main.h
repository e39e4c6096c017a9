// `quenwick --watch [--once]`: the background watcher, without a window and without Qt.
#pragma once

#include <chrono>

#include "watch/check.h"

namespace quenwick::Watch {

inline constexpr const char* watchFlag = "--watch";
inline constexpr const char* onceFlag = "--once";
// With --watch: one check in a process of its own, the watcher's relay socket on descriptor 3.
inline constexpr const char* checkChildFlag = "--check-child";

struct Schedule {
    // After login the desktop has better things to do; the first check waits a little.
    std::chrono::seconds firstCheck{std::chrono::minutes(3)};
    std::chrono::seconds interval{std::chrono::hours(12)};
    // A check still running after this is stopped: a disk that hangs its reads must not keep
    // the watcher from checking the others on time.
    std::chrono::milliseconds checkLimit{std::chrono::minutes(5)};
};

// The machine this process runs on: sysfs, the probe, the helper through pkexec after pkcheck,
// the user's history and notified-state files.
Machine systemMachine();

// Runs the watcher for the arguments; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace quenwick::Watch
