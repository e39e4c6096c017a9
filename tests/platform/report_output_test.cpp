/*
 * Tests writeOutputFile and outputProblem, then the built program. Replacement must be whole: a
 * reader holding the old file keeps it, new readers see only complete documents, and no temporary
 * file is left behind. New files get the mode the umask gives. Unusable paths are named before
 * anything is written. As root, directories other accounts control, or a directory swapped for a
 * link, get nothing. The last tests run the binary in child processes and check its exit codes,
 * its messages and its output files.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/report_mode.h"

namespace quenwick::platform {
namespace {

namespace fs = std::filesystem;

// Each instance gets its own directory, named by process id and a per-process serial, so several
// instances in one test do not collide.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("quenwick-output-" + std::to_string(getpid()) +
                                                 "-" + std::to_string(serial++));
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        // Owner permissions come back first because one test leaves the directory 0555, which
        // would stop remove_all. Error codes are used so that cleanup never throws.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    static inline int serial = 0;
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads until end of file or an error and retries on EINTR. On a pipe it returns only once every
// write end is closed.
std::string readFd(int fd) {
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Returns bare file names, so tests can require that a directory holds exactly the expected files
// and nothing else.
std::vector<fs::path> entries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

// A document large enough that a torn write would show: every line names its document.
std::string document(char tag, std::size_t lines) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) out += std::string("document ") + tag + " line\n";
    return out;
}

TEST(ReportOutput, ReaderHoldingTheOldFileKeepsItAndNewReadersSeeTheWholeNewOne) {
    TempDir dir;
    const fs::path target = dir.path / "quenwick.prom";
    // Each line "document A line\n" is 16 bytes, so oldDoc is 320000 bytes and newDoc 480000.
    const std::string oldDoc = document('A', 20000), newDoc = document('B', 30000);
    ASSERT_FALSE(writeOutputFile(target, oldDoc).has_value());
    // This descriptor keeps reading the old content only if the new document goes to a different
    // file that is moved over the target, not written into the existing one.
    const int held = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_FALSE(writeOutputFile(target, newDoc).has_value());
    EXPECT_EQ(readFd(held), oldDoc);
    ::close(held);
    EXPECT_EQ(readAll(target), newDoc);
    // No temporary file is left for the textfile collector to trip over.
    EXPECT_EQ(entries(dir.path), std::vector<fs::path>{"quenwick.prom"});
}

TEST(ReportOutput, ReadersDuringRepeatedReplacementsOnlySeeWholeDocuments) {
    TempDir dir;
    const fs::path target = dir.path / "quenwick.prom";
    const std::string a = document('A', 20000), b = document('B', 5000);
    ASSERT_FALSE(writeOutputFile(target, a).has_value());
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    // The reader opens and reads in a loop while the writer alternates documents. A failed open,
    // or any content other than exactly a or b, counts as torn.
    std::thread reader([&] {
        while (!done) {
            const int fd = ::open(target.c_str(), O_RDONLY);
            if (fd < 0) {
                ++torn;  // the file must exist at every moment
                continue;
            }
            const std::string seen = readFd(fd);
            ::close(fd);
            if (seen != a && seen != b) ++torn;
            ++reads;
        }
    });
    // The 40 writes alternate between b (even i, starting at 0) and a.
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(writeOutputFile(target, i % 2 ? a : b).has_value());
    }
    done = true;
    reader.join();
    // Requiring at least one read keeps the torn count from passing just because the reader never
    // ran.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST(ReportOutput, NewFileIsReadableUnderTheUmaskForTheExportersUser) {
    TempDir dir;
    const fs::path target = dir.path / "quenwick.prom";
    // The mode must be 0666 minus the mask: 0644 under 022 and 0600 under 077.
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        // The umask is restored right after the call and before the assertion, so a failure does
        // not leave it changed for later tests.
        const mode_t old = ::umask(mask);
        const auto problem = writeOutputFile(target, "x\n");
        ::umask(old);
        ASSERT_FALSE(problem.has_value()) << *problem;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST(ReportOutput, UnwritablePlacesAreNamedBeforeAnythingIsWritten) {
    TempDir dir;
    fs::create_directories(dir.path / "sub");
    struct Case {
        fs::path path;
        const char* says;
    };
    // The cases are a missing parent directory, an existing directory as the target, and a
    // trailing separator that leaves an empty file name.
    for (const auto& c : {Case{dir.path / "missing" / "m.prom", "no directory"},
                          Case{dir.path / "sub", "is a directory"},
                          Case{dir.path / "sub" / "", "not a file name"}}) {
        const auto problem = outputProblem(c.path);
        ASSERT_TRUE(problem.has_value()) << c.path;
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        // writeOutputFile must refuse each of these paths as well, not just outputProblem.
        EXPECT_TRUE(writeOutputFile(c.path, "x").has_value()) << c.path;
    }
    EXPECT_FALSE(outputProblem(dir.path / "m.prom").has_value());
    // Only the pre-made "sub" remains, so neither function created a file or directory for any
    // case.
    EXPECT_EQ(entries(dir.path), std::vector<fs::path>{"sub"});
}

// Root may write anywhere; as nobody, a directory without write permission is refused and the
// old file stays as it was.
TEST(ReportOutput, DirectoryWithoutWritePermissionKeepsTheOldFile) {
    TempDir dir;
    const fs::path target = dir.path / "quenwick.prom";
    // The old file exists before the directory loses write permission. The child then has to leave
    // it as it was.
    ASSERT_FALSE(writeOutputFile(target, "old\n").has_value());
    ::chmod(target.c_str(), 0644);
    ::chmod(dir.path.c_str(), 0555);
    const pid_t pid = fork();
    if (pid == 0) {
        // When run as root, the child drops its supplementary groups, then its gid, then its uid,
        // all to 65534. The gid changes before the uid because the process could not change it
        // after giving up root. Exit code 3 marks a failed drop. A non-root run keeps its own ids.
        if (::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            _exit(3);
        }
        const bool named = outputProblem(target).has_value();
        const bool refused = writeOutputFile(target, "new\n").has_value();
        // The child exits 0 only if outputProblem names a problem and writeOutputFile also
        // refuses.
        _exit(named && refused ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(readAll(target), "old\n");
    EXPECT_EQ(entries(dir.path), std::vector<fs::path>{"quenwick.prom"});
}

// As root, the owner of the textfile directory's parent (the prometheus account owns
// /var/lib/prometheus on Debian) can swap the directory for a symbolic link at any moment.
// Whatever the timing, nothing may land outside the real directory.
TEST(ReportOutput, DirectorySwappedForALinkWhileWritingGetsNothingOutside) {
    if (::geteuid() != 0) GTEST_SKIP() << "the checks that matter apply to root";
    TempDir dir;
    const fs::path textfile = dir.path / "node-exporter";
    const fs::path aside = dir.path / "node-exporter.real";
    const fs::path outside = dir.path / "elsewhere";
    fs::create_directories(textfile);
    fs::create_directories(outside);
    const fs::path target = textfile / "quenwick.prom";

    // Planted before the run: refused at once, nothing written anywhere.
    fs::rename(textfile, aside);
    fs::create_directory_symlink(outside, textfile);
    const auto refused = writeOutputFile(target, "x\n");
    EXPECT_TRUE(refused.has_value());
    EXPECT_TRUE(outputProblem(target).has_value());
    // The real directory is put back before the concurrent phase starts.
    fs::remove(textfile);
    fs::rename(aside, textfile);

    // Swapped back and forth while the file is written again and again. After each swap the
    // swapper waits until a write has both started and ended with the directory back in place,
    // so that on a loaded machine the writes are not all refused and the run proves both ways.
    std::atomic<bool> done{false};
    std::atomic<int> attempts{0};
    // A failed rename means the directory is not in place, so the cycle starts over. After
    // restoring, the swapper waits until attempts has grown by two. That guarantees one whole
    // attempt ran with the real directory.
    std::thread swapper([&] {
        while (!done) {
            std::error_code ec;
            fs::rename(textfile, aside, ec);
            if (ec) continue;
            fs::create_directory_symlink(outside, textfile, ec);
            std::this_thread::yield();
            fs::remove(textfile, ec);
            fs::rename(aside, textfile, ec);
            const int restoredAt = attempts.load();
            while (!done && attempts.load() < restoredAt + 2) std::this_thread::yield();
        }
    });
    int written = 0;
    // Each of the 400 attempts increments attempts after writeOutputFile returns, which is what
    // the swapper counts.
    for (int i = 0; i < 400; ++i) {
        if (!writeOutputFile(target, document('a', 50)).has_value()) ++written;
        ++attempts;
    }
    done = true;
    swapper.join();
    // Whatever the timing, nothing may appear in "outside", and the textfile path must end as a
    // real directory, not a link.
    EXPECT_TRUE(entries(outside).empty()) << "root wrote through the link";
    EXPECT_TRUE(fs::is_directory(textfile) && !fs::is_symlink(textfile));
    EXPECT_GT(written, 0);
    // Every successful write used the same 50-line document, so the file holds it whichever write
    // landed last.
    if (written > 0) {
        EXPECT_EQ(readAll(target), document('a', 50));
    }
}

// As root, a directory another account owns or may write in is refused; a sticky one (/tmp) is
// not, since others cannot rename or remove root's entries there.
TEST(ReportOutput, RootWritesOnlyIntoDirectoriesNoOtherAccountControls) {
    if (::geteuid() != 0) GTEST_SKIP() << "the checks apply to root";
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool accepted;
    };
    for (const auto& c :
         {Case{"root's", 0, 0755, true}, Case{"nobody's", 65534, 0755, false},
          Case{"writable by all", 0, 0777, false}, Case{"sticky, writable by all", 0, 01777, true},
          Case{"group-writable", 0, 0775, true}}) {
        TempDir dir;
        const fs::path sub = dir.path / "textfile";
        fs::create_directories(sub);
        ASSERT_EQ(::chown(sub.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(sub.c_str(), c.mode), 0);
        const auto problem = outputProblem(sub / "quenwick.prom");
        const auto written = writeOutputFile(sub / "quenwick.prom", "x\n");
        EXPECT_EQ(!problem.has_value(), c.accepted) << c.name << ": " << problem.value_or("");
        EXPECT_EQ(!written.has_value(), c.accepted) << c.name << ": " << written.value_or("");
        if (!c.accepted) {
            EXPECT_TRUE(entries(sub).empty()) << c.name;
            // A refusal message must contain the directory's path so that the user can find it.
            EXPECT_NE(problem->find(sub.string()), std::string::npos) << *problem;
        }
    }
}

// --- the program itself -------------------------------------------------------------------------

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs the built binary with standard output and error captured. The child exits 127 if execv
// fails. status stays -1 unless the child exits normally.
ProgramRun runProgram(const std::vector<std::string>& args) {
    const std::string program = std::string(QUENWICK_BUILD_DIR) + "/src/app/quenwick";
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Every pipe end is closed in the child after dup2, so that only descriptors 1 and 2 keep
        // the write ends open.
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // No display: a wrongly opened window would fail rather than appear.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "minimal", 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copies of the write ends. Without this, readFd would never see end of
    // file and would block forever.
    close(out[1]);
    close(err[1]);
    ProgramRun run;
    run.out = readFd(out[0]);
    run.err = readFd(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// Every case expects exit status 2, empty standard output and a message on standard error
// containing the quoted text. Afterwards the directory still holds only old.prom, unchanged.
TEST(ReportProgram, BadArgumentsExitTwoWithAMessageAndWriteNothing) {
    TempDir dir;
    const fs::path existing = dir.path / "old.prom";
    std::ofstream(existing) << "old\n";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const auto& c : {
             // The first two cases use output options without --report. Later ones give an unknown
             // format, two formats at once, a missing directory and a directory as the output
             // path.
             Case{{"--json"}, "--report"},
             Case{{"--prometheus", "--output", (dir.path / "m.prom").string()}, "--report"},
             Case{{"--report", "--format=xml"}, "xml"},
             Case{{"--report", "--json", "--prometheus"}, "one output format"},
             Case{{"--report", "--json", "--output", (dir.path / "no" / "r.json").string()},
                  "no directory"},
             Case{{"--report", "--prometheus", "--output", dir.path.string()}, "is a directory"},
         }) {
        const auto run = runProgram(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(entries(dir.path), std::vector<fs::path>{"old.prom"});
    EXPECT_EQ(readAll(existing), "old\n");
}

TEST(ReportProgram, OutputFileReplacesTheOldOneWithWhatStandardOutputWouldShow) {
    TempDir dir;
    const fs::path target = dir.path / "quenwick.prom";
    std::ofstream(target) << "old\n";
    // The target already holds "old\n", which the run must replace completely while printing
    // nothing on standard output.
    const auto run = runProgram({"--report", "--prometheus", "--output", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    const std::string written = readAll(target);
    EXPECT_EQ(written.rfind("# HELP quenwick_build_info ", 0), 0u) << written;
    // The same disks as on standard output (values such as temperatures may move between runs).
    const auto printed = runProgram({"--report", "--prometheus"});
    ASSERT_EQ(printed.status, 0);
    // Gathers each quenwick_disk_info line, from its leading newline up to the next newline.
    // Comparing only these lines compares disk identities, not values that change between runs.
    auto infoLines = [](const std::string& s) {
        std::string out;
        for (std::size_t at = s.find("\nquenwick_disk_info{"); at != std::string::npos;
             at = s.find("\nquenwick_disk_info{", at + 1)) {
            out += s.substr(at, s.find('\n', at + 1) - at);
        }
        return out;
    };
    EXPECT_EQ(infoLines(written), infoLines(printed.out));
    EXPECT_EQ(entries(dir.path), std::vector<fs::path>{"quenwick.prom"});
}

// Standard output that fails is a failed command in every format, with a message; a reader
// that has gone away is not (the program cannot tell `| head -1` from one that read it all).
TEST(ReportProgram, FailingStandardOutputExitsOneAndAClosedPipeZero) {
    const std::string program = std::string(QUENWICK_BUILD_DIR) + "/src/app/quenwick";
    TempDir dir;
    const fs::path err = dir.path / "err";
    // Runs a command through bash with pipefail, so that the program's failure on the left of a
    // pipe decides the status. Standard error goes to the err file, which each call overwrites.
    // Death by signal gives -1.
    auto shell = [&](const std::string& command) {
        const std::string line = "bash -c 'set -o pipefail; unset DISPLAY WAYLAND_DISPLAY; " +
                                 command + "' 2> " + err.string();
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    for (const char* format : {"", " --json", " --prometheus"}) {
        // Writes to /dev/full fail with ENOSPC. The run must exit 1 with a message starting
        // "quenwick: " and carrying that error's text.
        EXPECT_EQ(shell(program + " --report" + format + " > /dev/full"), 1) << format;
        const std::string said = readAll(err);
        EXPECT_EQ(said.rfind("quenwick: ", 0), 0u) << format << ": " << said;
        EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
        // head -1 stops reading after one line, and this must still exit 0 with nothing on
        // standard error.
        EXPECT_EQ(shell(program + " --report" + format + " | head -1 > /dev/null"), 0) << format;
        EXPECT_EQ(readAll(err), "") << format;
    }
    // A closed descriptor is a failure too, not a report that went nowhere.
    EXPECT_EQ(shell(program + " --report >&-"), 1);
}

}  // namespace
}  // namespace quenwick::platform
