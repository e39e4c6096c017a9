// Small POSIX file helpers: a descriptor closed on every path, whole writes, and replacing a
// file so that a reader, or a crash, sees either the old content or the new one.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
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

// Writes every byte, going on after partial writes and interrupted calls.
std::error_code writeAll(int fd, std::string_view bytes);

// Writes `bytes` to a fresh file beside `target` with the given permissions (0600 unless told),
// syncs it, renames it over `target` and syncs the directory. On failure the old file is
// untouched and no temporary file is left.
std::error_code replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                      mode_t mode = 0600);

}  // namespace quenwick
