// One watcher per user session: an open-file-description lock on a file in $XDG_RUNTIME_DIR,
// which also holds the watcher's process id so that the window can stop it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/history/history_file.h"

namespace quenwick::Watch {

// $XDG_RUNTIME_DIR/quenwick-watch.lock; absent when XDG_RUNTIME_DIR is not an absolute path.
std::optional<std::filesystem::path> lockPath(const EnvironmentLookup& environment);

class WatchLock {
  public:
    enum class Result { acquired, heldByAnother, failed };
    // Tries once, without waiting. On success the file holds this process's id.
    static WatchLock acquire(const std::filesystem::path& path);
    WatchLock(WatchLock&& other) noexcept;
    WatchLock& operator=(WatchLock&&) = delete;
    WatchLock(const WatchLock&) = delete;
    ~WatchLock();

    Result result() const { return result_; }
    int error() const { return error_; }  // errno of a failed attempt

  private:
    WatchLock(Result result, int fd, int error) : result_(result), fd_(fd), error_(error) {}
    Result result_;
    int fd_;
    int error_;
};

// The process id of the watcher holding the lock at `path`; absent when none holds it.
std::optional<pid_t> runningWatcher(const std::filesystem::path& path);

}  // namespace quenwick::Watch
