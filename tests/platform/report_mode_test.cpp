#include "platform/report_mode.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/text/l10n.h"
#include "platform/system_facts.h"
#include "platform/system_scan.h"

namespace quenwick::platform {
namespace {

struct ChildRun {
    int status = -1;
    std::string out;
};

// Report mode in a child process whose standard output is a pipe, with its own home so that
// a history file it wrongly wrote would show up there.
// With `readerGone`, the reading end is closed before the report is written, as `| true` does.
ChildRun runInChild(const std::filesystem::path& home, bool readerGone = false) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    if (readerGone) {
        close(fds[0]);
        fds[0] = -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        _exit(runReportMode());
    }
    close(fds[1]);
    ChildRun run;
    char buffer[4096];
    while (fds[0] >= 0) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[0] >= 0) close(fds[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

TEST(ReportMode, PrintsTheWholeReportOfThisMachineAndExitsZero) {
    const auto home = std::filesystem::temp_directory_path() /
                      ("quenwick-report-mode-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const ChildRun run = runInChild(home);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    const std::string header = L10n::text("app.name") + " \u2014 " + systemDescription() + "\n";
    EXPECT_EQ(run.out.rfind(header, 0), 0u) << run.out;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // One block per disk the scan finds, in the scan's order.
    std::size_t at = header.size();
    const auto disks = scanSystem();
    if (disks.empty()) {
        EXPECT_EQ(run.out, header + L10n::text("list.empty") + "\n");
    }
    for (const auto& disk : disks) {
        const auto found = run.out.find("\n[" + disk.bsdName + "] ", at - 1);
        ASSERT_NE(found, std::string::npos) << disk.bsdName << "\n" << run.out;
        at = found + 1;
    }
    // Report mode compares with the history but never writes it.
    EXPECT_FALSE(std::filesystem::exists(home / "data")) << "report mode wrote under " << home;
    std::filesystem::remove_all(home);
}

TEST(ReportMode, ExitsZeroWhenTheReaderHasGoneAway) {
    const auto home = std::filesystem::temp_directory_path() /
                      ("quenwick-report-gone-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const ChildRun run = runInChild(home, /*readerGone=*/true);
    EXPECT_TRUE(WIFEXITED(run.status))
        << "killed by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    if (WIFEXITED(run.status)) {
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
    }
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace quenwick::platform
