#include "platform/report_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/dev_hooks.h"
#include "core/base/file_io.h"
#include "core/history/history.h"
#include "core/output/machine_facts.h"
#include "core/output/report.h"
#include "core/output/report_json.h"
#include "core/output/report_prometheus.h"
#include "core/text/l10n.h"
#include "platform/system_facts.h"
#include "platform/system_scan.h"

namespace quenwick::platform {

namespace fs = std::filesystem;

namespace {

fs::path directoryOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Why the directory open at `fd` (or the failed open, when `fd` is -1 with errno set) cannot take
// the report. It is opened without following a symbolic link as its last component. Run as root
// (the metrics service), it must also be root's and not writable by others: the owner of a
// parent such as /var/lib/prometheus could otherwise swap it for a link, or a directory of its
// own, and have root write the file wherever it likes. A sticky directory (/tmp) keeps others
// from renaming or removing root's entries and is accepted.
std::optional<std::string> directoryProblem(int fd, const fs::path& dir) {
    if (fd < 0) {
        const int error = errno;
        std::error_code ec;
        if (error == ENOENT || (error == ENOTDIR && !fs::is_symlink(dir, ec))) {
            return L10n::text("cli.error.noDirectory", {dir.string()});
        }
        return L10n::text("cli.error.cannotWriteIn", {dir.string(), std::strerror(error)});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return L10n::text("cli.error.cannotWriteIn", {dir.string(), std::strerror(errno)});
    if (::geteuid() == 0) {
        if (st.st_uid != 0) return L10n::text("report.error.directoryOwner", {dir.string()});
        if ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return L10n::text("report.error.directoryWritable", {dir.string()});
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> outputProblem(const fs::path& path) {
    if (path.filename().empty()) return L10n::text("cli.error.notAFileName", {path.string()});
    const fs::path dir = directoryOf(path);
    Descriptor dirFd(openDirectoryNoFollow(dir));
    if (auto problem = directoryProblem(dirFd.get(), dir)) return problem;
    if (::faccessat(dirFd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return L10n::text("cli.error.cannotWriteIn", {dir.string(), std::strerror(errno)});
    }
    struct stat st {};
    if (::fstatat(dirFd.get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        return L10n::text("cli.error.isADirectory", {path.string()});
    }
    return std::nullopt;
}

std::optional<std::string> writeOutputFile(const fs::path& path, const std::string& bytes) {
    if (path.filename().empty()) return L10n::text("cli.error.notAFileName", {path.string()});
    const fs::path dir = directoryOf(path);
    Descriptor dirFd(openDirectoryNoFollow(dir));
    if (auto problem = directoryProblem(dirFd.get(), dir)) return problem;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (const std::error_code ec =
            replaceFileAtomicallyAt(dirFd.get(), path.filename().string(), bytes, 0666 & ~mask)) {
        return L10n::text("cli.error.cannotWrite", {path.string(), ec.message()});
    }
    return std::nullopt;
}

int runReportMode(const ReportOptions& options) {
    if (options.output) {
        if (const auto problem = outputProblem(*options.output)) {
            std::fprintf(stderr, "quenwick: %s\n", problem->c_str());
            return 2;
        }
    }
    // Started with standard output closed, the first file the scan opens would take its number
    // and the report would go there: refuse before anything is opened.
    if (!options.output && ::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::fprintf(stderr, "quenwick: %s\n",
                     L10n::text("report.error.standardOutput", {std::strerror(errno)}).c_str());
        return 1;
    }
    // A reader that has gone away (`| true`, `| head`) would otherwise kill the process with
    // SIGPIPE (exit 141); ignored, the write fails with EPIPE and is given up on below.
    std::signal(SIGPIPE, SIG_IGN);
    // Direct reads only: an ordinary user gets the reason that says administrator rights are
    // missing, never a password prompt from a terminal or a script.
    auto disks = scanSystem();
    const auto now = std::chrono::system_clock::now();
    disks = History::attach(std::move(disks), historyStore(), History::launchSession(),
                            /*record=*/false, now);
    std::string out;
    switch (options.format) {
        case ReportOptions::Format::text:
            out = Report::text(disks, L10n::currentLocale(), systemDescription());
            break;
        case ReportOptions::Format::json:
            out = ReportJson::document({hostName(), systemDescription(), kernelRelease(), now},
                                       disks, L10n::currentLocale());
            break;
        case ReportOptions::Format::prometheus:
            out = ReportPrometheus::text({hostName(), systemDescription(), kernelRelease(), now},
                                         disks);
            break;
    }
    if (options.output) {
        if (const auto problem = writeOutputFile(*options.output, out)) {
            std::fprintf(stderr, "quenwick: %s\n", problem->c_str());
            return 2;
        }
        return 0;
    }
    // One report in as few write(2) calls as the output takes. A reader that has gone away
    // (`| head`) wanted no more and is no failure; any other error (a full disk under
    // `> q.prom.$$ && mv`, EIO, a closed descriptor) must fail the command, or the caller
    // installs an empty or cut file as if it were the report.
    if (const std::error_code ec = writeAll(STDOUT_FILENO, out);
        ec && ec != std::errc::broken_pipe) {
        std::fprintf(stderr, "quenwick: %s\n",
                     L10n::text("report.error.standardOutput", {ec.message()}).c_str());
        return 1;
    }
    return 0;
}

}  // namespace quenwick::platform
