#include "core/base/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <thread>

namespace quenwick {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// ".NAME.XXXXXX" with six letters or digits, as mkostemp fills the template.
bool isTemporaryNameOf(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
    for (char c : entry.substr(prefix.size())) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const fs::path& path, std::chrono::milliseconds wait) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    FileLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void removeStaleTemporaryFiles(const fs::path& target) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Descriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return;
    removeStaleTemporaryFilesAt(dirFd.get(), target.filename().string());
}

void removeStaleTemporaryFilesAt(int dirFd, const std::string& name) {
    if (name.empty()) return;
    // The listing gets a descriptor of its own: closedir closes it.
    const int listingFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return;
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return;
    }
    ::rewinddir(listing);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryNameOf(entry->d_name, name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != self) continue;
        if (now.tv_sec - st.st_mtim.tv_sec <= staleTemporaryAge.count()) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

// Each missing directory is made 0700: the XDG base directory rules ask it for the user's own
// places, and what lies under them (the history, the notified states) is nobody else's business.
std::error_code createPrivateDirectories(const std::filesystem::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? std::error_code{}
                                   : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return {errno, std::generic_category()};
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        if (auto ec = createPrivateDirectories(parent)) return ec;
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // Made by someone else meanwhile.
        if (errno == EEXIST) return createPrivateDirectories(dir);
        return {errno, std::generic_category()};
    }
    // mkdir's mode passes through the umask; a strict umask may take the owner's bits away.
    if (::chmod(dir.c_str(), 0700) != 0) return {errno, std::generic_category()};
    return {};
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Some file systems do not know RENAME_NOREPLACE; a hard link refuses an existing name too.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());  // undo, so that neither name has changed
        return false;
    }
    return true;
}

std::error_code writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return std::make_error_code(std::errc::io_error);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code replaceFileAtomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    if (target.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Descriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return lastError();
    return replaceFileAtomicallyAt(dirFd.get(), target.filename().string(), bytes, mode);
}

int openDirectoryNoFollow(const fs::path& dir) {
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::error_code replaceFileAtomicallyAt(int dirFd, const std::string& name, std::string_view bytes,
                                        mode_t mode) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // A fresh name as mkostemp makes one, created with O_EXCL and O_NOFOLLOW relative to the
    // directory: never an existing file, never through a link planted at that name, and never
    // in another directory whatever happens to the path meanwhile.
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string tempName;
    int created = -1;
    for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return lastError();
        }
        tempName = "." + name + ".";
        for (unsigned char r : random) tempName += letters[r % (sizeof letters - 1)];
        created = ::openat(dirFd, tempName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (created < 0 && errno != EEXIST) return lastError();
    }
    if (created < 0) return std::make_error_code(std::errc::file_exists);
    Descriptor fd(created);

    auto fail = [&](std::error_code ec) {
        ::unlinkat(dirFd, tempName.c_str(), 0);
        return ec;
    };
    // The 0600 of creation passes through the umask; a strict umask may take the owner's bits.
    if (::fchmod(fd.get(), mode) != 0) return fail(lastError());
    if (auto ec = writeAll(fd.get(), bytes)) return fail(ec);
    if (::fsync(fd.get()) != 0) return fail(lastError());
    if (fd.close() != 0) return fail(lastError());
    if (::renameat(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) return fail(lastError());
    // A replacement killed between creation and rename leaves its temporary file; nobody else
    // ever removes it, and each can be as large as the file it was to replace.
    removeStaleTemporaryFilesAt(dirFd, name);
    // Makes the rename itself durable; the new content is in place either way.
    if (::fsync(dirFd) != 0) return lastError();
    return {};
}

}  // namespace quenwick
