// Small POSIX file helpers: a descriptor closed on every path, whole writes, and replacing a
// file so that a reader, or a crash, sees either the old content or the new one.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quenwick {

// Closes a descriptor on every path out of a function.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close (which can carry a write error) is seen.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

// An exclusive advisory lock (flock) on a lock file, held until the object goes. The kernel
// drops it when the process dies, so a killed holder never leaves it locked.
class FileLock {
  public:
    // Opens or creates `path` (0600, never through a symbolic link) and waits at most `wait` for
    // the lock; absent when the file cannot be opened or the lock is not had in time.
    static std::optional<FileLock> acquire(const std::filesystem::path& path,
                                           std::chrono::milliseconds wait);
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Creates `dir` and any missing parents, each new one 0700; existing directories are kept as they
// are. An existing `dir` that is no directory is ENOTDIR.
std::error_code createPrivateDirectories(const std::filesystem::path& dir);

// Moves `from` to `to` within one directory, never replacing an existing `to`; false when it did
// not move (errno says why).
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes every byte, going on after partial writes and interrupted calls.
std::error_code writeAll(int fd, std::string_view bytes);

// Writes `bytes` to a fresh file beside `target` with the given permissions (0600 unless told),
// syncs it, renames it over `target` and syncs the directory. On failure the old file is
// untouched and no temporary file is left. After a replacement, the temporary files that killed
// earlier replacements of the same target left behind are removed (see
// removeStaleTemporaryFiles).
std::error_code replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                      mode_t mode = 0600);

// The same inside the directory open at `dirFd`: the temporary file is created and renamed
// relative to that descriptor, so the file lands in that directory even when its path is
// swapped for another (a symbolic link) meanwhile. `name` is a plain file name.
std::error_code replaceFileAtomicallyAt(int dirFd, const std::string& name, std::string_view bytes,
                                        mode_t mode = 0600);

// Opens `dir` for the *At functions (O_DIRECTORY | O_NOFOLLOW): refused when the directory's
// own name is a symbolic link. Returns the descriptor, or -1 with errno set.
int openDirectoryNoFollow(const std::filesystem::path& dir);

// How old a temporary file of replaceFileAtomically must be before it counts as left behind:
// a replacement in progress finishes long before.
inline constexpr std::chrono::seconds staleTemporaryAge{60};

// Removes, in `target`'s directory, the regular files named as replaceFileAtomically names its
// temporary files for `target` (".NAME." and six letters or digits), owned by this user and last
// modified more than staleTemporaryAge ago. Nothing else is touched; failures are ignored.
void removeStaleTemporaryFiles(const std::filesystem::path& target);
void removeStaleTemporaryFilesAt(int dirFd, const std::string& name);

}  // namespace quenwick
