#include "core/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quenwick {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

}  // namespace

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

    // mkostemp creates with O_EXCL and 0600, so it never opens an existing file or follows a
    // symbolic link planted at the temporary name.
    std::string tempPath = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.get() < 0) return lastError();

    auto fail = [&](std::error_code ec) {
        ::unlink(tempPath.c_str());
        return ec;
    };
    // mkostemp's 0600 passes through the umask; a strict umask may take the owner's bits away.
    if (::fchmod(fd.get(), mode) != 0) return fail(lastError());
    if (auto ec = writeAll(fd.get(), bytes)) return fail(ec);
    if (::fsync(fd.get()) != 0) return fail(lastError());
    if (fd.close() != 0) return fail(lastError());
    if (::rename(tempPath.c_str(), target.c_str()) != 0) return fail(lastError());
    // Makes the rename itself durable; the new content is in place either way.
    if (::fsync(dirFd.get()) != 0) return lastError();
    return {};
}

}  // namespace quenwick
