#include "platform/linux_device_database_sysfs.h"

#include "core/base/name_shape.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quenwick::platform::sysfs {

namespace {

std::optional<std::string> readAt(int dir, const char* path, std::size_t limit) {
    // Opened without blocking and then asked what it is: one path walk instead of a stat and an
    // open each walking the whole sysfs device path, and a FIFO or device node in a recorded
    // tree neither blocks the open nor is read.
    const int fd = ::openat(dir, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Grown as the file is read: the limit is only a guard. Filling all of it up front touched
    // every page of it on each read (16 MB for the mount table, 64 KB per sysfs attribute).
    // A file with a size (a sysfs attribute says 4096 and gives its whole text at once) is at its
    // end when a read comes back short; only files of size 0 such as /proc's, which answer a
    // record at a time, are read until a read gives nothing.
    const bool shortReadEnds = st.st_size > 0;
    std::string text;
    char chunk[4096];
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof chunk, limit - text.size());
        const ssize_t got = ::read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (shortReadEnds && static_cast<std::size_t>(got) < wanted) break;
    }
    ::close(fd);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Where the descriptor leads, as the kernel names it; absent without /proc.
std::optional<fs::path> pathOf(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length > 0 && std::size_t(length) < sizeof target && target[0] == '/')
        return fs::path(std::string(target, std::size_t(length)));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read(const fs::path& path, std::size_t limit) {
    return readAt(AT_FDCWD, path.c_str(), limit);
}

std::optional<std::string> read(const char* path, std::size_t limit) {
    return readAt(AT_FDCWD, path, limit);
}

std::string trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> readTrimmed(const fs::path& path) {
    return readTrimmed(path.c_str());
}

std::optional<std::string> readTrimmed(const char* path) {
    auto text = read(path);
    if (!text) return std::nullopt;
    return trimmed(*text);
}

std::optional<fs::path> resolve(const fs::path& path) {
    // The kernel walks the path once and names where it ended. fs::canonical asks about every
    // component in turn, each time from the root, which on a sysfs device path is dozens of
    // lookups, and the scan resolves several links per disk.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<fs::path> found = pathOf(fd);
    ::close(fd);
    if (found) return found;
    // Without /proc the slower walk gives the same answer.
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return p;
}

bool exists(const fs::path& path) {
    return exists(path.c_str());
}

bool exists(const char* path) {
    // As fs::exists: a dangling link does not exist.
    struct stat st {};
    return ::stat(path, &st) == 0;
}

std::vector<std::string> list(const fs::path& dir) {
    // readdir's names as they are: a directory_iterator made an fs::path of every entry.
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ancestors(std::string_view device, std::string_view stop) {
    std::vector<std::string> out;
    const std::string base = std::string(stop) + "/";
    std::string_view p = device;
    // Only directories strictly below `stop`; bounded so that a broken tree cannot loop.
    for (int i = 0; i < 256; ++i) {
        const std::size_t slash = p.rfind('/');
        if (slash == std::string_view::npos) break;
        p = p.substr(0, slash);
        if (!startsWith(p, base)) break;
        out.emplace_back(p);
    }
    return out;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Dir::Dir(const fs::path& path) : Dir(path.native()) {}

Dir::Dir(std::string path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

Dir::Dir(const Dir& parent, const char* relative)
    : path_(parent.path_ + "/" + relative),
      fd_(parent.fd_ >= 0 ? ::openat(parent.fd_, relative, O_PATH | O_DIRECTORY | O_CLOEXEC)
                          : ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

Dir::~Dir() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> Dir::read(const char* relative) const {
    if (fd_ < 0) return sysfs::read(path() / relative);
    return readAt(fd_, relative, 65536);
}

std::optional<std::string> Dir::readTrimmed(const char* relative) const {
    auto text = read(relative);
    if (!text) return std::nullopt;
    return trimmed(*text);
}

bool Dir::exists(const char* relative) const {
    if (fd_ < 0) return sysfs::exists(path() / relative);
    struct stat st {};
    return ::fstatat(fd_, relative, &st, 0) == 0;
}

std::optional<fs::path> Dir::resolve(const char* relative) const {
    if (fd_ >= 0 && std::string_view(relative) == ".") {
        if (auto found = pathOf(fd_)) return found;
    } else if (fd_ >= 0) {
        const int fd = ::openat(fd_, relative, O_PATH | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::optional<fs::path> found = pathOf(fd);
        ::close(fd);
        if (found) return found;
    }
    return sysfs::resolve(path() / relative);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isPciAddress(const std::string& name) {
    return NameShape::isPciAddress(name);
}

}  // namespace quenwick::platform::sysfs
