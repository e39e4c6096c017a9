#include "watch/watch_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "core/base/file_io.h"

namespace quenwick::Watch {

namespace {

// Open file description locks: unlike classic POSIX record locks they are not dropped when some
// other descriptor of the same file is closed in the process, and unlike flock they say through
// F_OFD_GETLK whether someone holds them.
flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

}  // namespace

std::optional<std::filesystem::path> lockPath(const EnvironmentLookup& environment) {
    const auto dir = environment("XDG_RUNTIME_DIR");
    if (!dir || dir->empty() || (*dir)[0] != '/') return std::nullopt;
    return std::filesystem::path(*dir) / "quenwick-watch.lock";
}

WatchLock WatchLock::acquire(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return WatchLock(Result::failed, -1, errno);
    flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) return WatchLock(Result::heldByAnother, -1, 0);
        return WatchLock(Result::failed, -1, error);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Should this fail, the lock still holds; only the window cannot find the process to stop it.
    const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) ==
                                                        static_cast<ssize_t>(pid.size());
    (void)written;
    return WatchLock(Result::acquired, fd, 0);
}

WatchLock::WatchLock(WatchLock&& other) noexcept
    : result_(other.result_), fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
}

WatchLock::~WatchLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<pid_t> runningWatcher(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    Descriptor file(fd);
    flock probe = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
    char buffer[32];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    if (text.ends_with('\n')) text.remove_suffix(1);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || end != text.data() + text.size() || pid <= 1) return std::nullopt;
    return pid;
}

}  // namespace quenwick::Watch
