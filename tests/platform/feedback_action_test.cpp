/*
 * Tests FeedbackAction: buildDetail decides from the executable's location whether a build number
 * is reported, environment gathers versions, system, model and one line per disk, and openMailApp
 * either hands the mailto URL to an opener callback or, given a non-empty capture path, writes it
 * there through writeAtomically. That writer replaces a file whole with mode 0600. Each filesystem
 * case runs in its own TempDir, which is removed when the test ends.
 */
#include "platform/feedback_action.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/build_info.h"
#include "core/text/l10n.h"
#include "core/update/app_version.h"
#include "platform/system_facts.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory under /tmp for one test and deletes it with everything inside on
// destruction.
class TempDir {
  public:
    TempDir() {
        // mkdtemp rewrites the six X characters in this writable array and creates the directory,
        // so the array must not be a string literal.
        char pattern[] = "/tmp/qwk-feedback-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        // Owner permissions are restored first so a directory that lost them can still be emptied;
        // the error_code overloads keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Reads the file's raw bytes; a missing file yields an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts only direct entries, which is how the tests see that no temporary file was left.
std::size_t entryCount(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Builds an install tree, prefix with its bin dir and share/quenwick, next to a bare tree with
// only the bin dir; the number passes only for an executable named quenwick in the full tree, and
// an empty number stays empty.
TEST(FeedbackBuildDetail, OnlyAnInstalledProgramReportsItsBuildNumber) {
    TempDir tmp;
    const fs::path prefix = tmp.path() / "usr";
    const fs::path bin = prefix / build::installBinDir;
    fs::create_directories(bin);
    fs::create_directories(prefix / build::installDataDir / "quenwick");
    const fs::path bare = tmp.path() / "bare";
    fs::create_directories(bare / build::installBinDir);

    struct Case {
        fs::path executable;
        std::string buildNumber;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {bin / "quenwick", "417", "417"},
        {bin / "quenwick", "", ""},
        {bin / "quenwick-other", "417", ""},                    // not our program
        {bare / build::installBinDir / "quenwick", "417", ""},  // no share/quenwick beside it
        {prefix / "src/app/quenwick", "417", ""},               // a build tree
        {fs::path("quenwick"), "417", ""},
        {fs::path(), "417", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackAction::buildDetail(c.executable, c.buildNumber), c.expected)
            << c.executable;
    }
}

TEST(FeedbackEnvironment, CollectsTheRunningSystem) {
    DiskInfo nvme(
        "nvme0n1", std::string("Samsung SSD 980"), Connection::builtIn(), 1'000'204'886'016, true,
        {"/"},
        ReadOutcome::unreadable(UnreadableReason::failed(13, UnreadableReason::Origin::openErrno)));
    DiskInfo usb("sda", std::nullopt, Connection::usb(), 0, std::nullopt, {},
                 ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    // Each DiskInfo becomes FeedbackReport::DiskLine in the current locale, in input order; an
    // empty list gives no lines.
    const auto env = FeedbackAction::environment({nvme, usb});
    // "?" is expected when AppVersion::current has no value.
    EXPECT_EQ(env.appVersion, AppVersion::current().value_or("?"));
    EXPECT_EQ(env.buildDetail, "");  // the test program is no installed quenwick
    EXPECT_EQ(env.osVersion, platform::systemDescription());
    EXPECT_EQ(env.model, platform::machineModel());
    ASSERT_EQ(env.disks.size(), 2u);
    EXPECT_EQ(env.disks[0], FeedbackReport::DiskLine(nvme, L10n::currentLocale()));
    EXPECT_EQ(env.disks[1], FeedbackReport::DiskLine(usb, L10n::currentLocale()));

    EXPECT_TRUE(FeedbackAction::environment({}).disks.empty());
}

// Fields in order: app version, empty build detail, system description, model, no disks.
const FeedbackReport::Environment sampleEnv{
    "1.2", "", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "QEMU Standard PC", {}};

// An absent and an empty capture path behave alike: the opener is asked once with the mailto URL
// and its answer becomes the result.
TEST(FeedbackOpenMailApp, WithoutTheCaptureFileTheDesktopIsAskedOnce) {
    for (const std::optional<std::string>& out :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (bool answer : {true, false}) {
            std::vector<std::string> asked;
            const bool result =
                FeedbackAction::openMailApp(sampleEnv, out, [&](const std::string& url) {
                    asked.push_back(url);
                    return answer;
                });
            EXPECT_EQ(result, answer);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], FeedbackReport::mailtoURL(sampleEnv).value());
        }
    }
}

// With a capture path the opener is never called; the result reports only whether the URL could be
// written.
TEST(FeedbackOpenMailApp, CaptureFileTakesTheLinkInsteadOfTheMailProgram) {
    TempDir tmp;
    const fs::path target = tmp.path() / "mailto.txt";
    // Longer old content shows the file is replaced whole; writing over it in place would leave
    // its tail.
    std::ofstream(target) << "old content that is longer than nothing\n";
    struct Case {
        fs::path out;
        bool expected;
    };
    const std::vector<Case> cases = {
        {target, true},
        {tmp.path() / "missing-dir" / "mailto.txt", false},
        {tmp.path(), false},  // a directory cannot be replaced by a file
    };
    for (const auto& c : cases) {
        int asked = 0;
        const bool result =
            FeedbackAction::openMailApp(sampleEnv, c.out.string(), [&](const std::string&) {
                ++asked;
                return true;
            });
        EXPECT_EQ(result, c.expected) << c.out;
        EXPECT_EQ(asked, 0) << c.out;
    }
    // Only the first case succeeded, and the failures did not touch the target it wrote.
    EXPECT_EQ(contents(target), FeedbackReport::mailtoURL(sampleEnv).value());
    // Only mailto.txt remains, so failed writes left no temporary file.
    EXPECT_EQ(entryCount(tmp.path()), 1u);  // no temporary file left behind
}

TEST(FeedbackWriteAtomically, ReplacesWholeAndLeavesNothingElse) {
    TempDir tmp;
    const fs::path target = tmp.path() / "out";
    // Long, empty, short and multibyte UTF-8 texts in turn check that a shorter text truncates the
    // previous one.
    for (const std::string text : {"first version, rather long", "", "short", "日本語\n"}) {
        ASSERT_TRUE(FeedbackAction::writeAtomically(target, text));
        EXPECT_EQ(contents(target), text);
        EXPECT_EQ(entryCount(tmp.path()), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mode stays 0600 on every replacement, not only on first creation.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// Each failing target must leave the directory holding just "occupied" with its inside directory
// intact.
TEST(FeedbackWriteAtomically, AFailedReplacementLeavesTheOldEntryAndNoTemporaryFile) {
    TempDir tmp;
    const fs::path occupied = tmp.path() / "occupied";
    fs::create_directories(occupied / "inside");
    struct Case {
        fs::path target;
    };
    const std::vector<Case> cases = {
        {occupied},                       // a directory is never replaced by a file
        {occupied / "inside" / ""},       // no file name
        {tmp.path() / "absent" / "out"},  // no such directory
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FeedbackAction::writeAtomically(c.target, "text")) << c.target;
        EXPECT_EQ(entryCount(tmp.path()), 1u) << c.target;
        EXPECT_TRUE(fs::is_directory(occupied / "inside")) << c.target;
    }
}

}  // namespace
}  // namespace quenwick
