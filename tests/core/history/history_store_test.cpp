/*
 * Checks HistoryStore's load and save against a real directory. Load takes the current time and a
 * flag saying whether an unusable file is moved aside. It gives an empty history when there is
 * nothing to read, and nullopt when the file cannot be read or moved. Save returns an error code,
 * and an empty code means success. The tests cover the size limit, broken and unreadable files,
 * set-aside names, round trips, key order, permissions, symlinks and stale temporary files. Some
 * cases run in a forked child without root, so that permission checks apply.
 */
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/history/history_file.h"
#include "history_files.h"

namespace quenwick {
namespace {

using testing::readText;
using testing::TempDir;

namespace fs = std::filesystem;
using namespace std::chrono;

// Write errors are not checked here; the callers check the result through file_size or readText.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Lists only the top level, including dot-files. A set makes comparisons independent of directory
// order.
std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> result;
    for (const auto& e : fs::directory_iterator(dir)) result.insert(e.path().filename().string());
    return result;
}

// lstat reports the link itself, not its target. 0xFFFF lies outside 07777, so a missing path
// never equals a real mode.
unsigned mode(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// The same number serves as the seconds past the base date and as the power-on hours, so entry(1)
// and entry(2) differ in both. Dates fall on whole seconds, so they round-trip exactly.
HistoryEntry entry(int hours) {
    HistoryEntry e;
    e.date = Instant{sys_days{2026y / 12 / 13}} + seconds{hours};
    e.session = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    e.percentageUsed = 4;
    e.availableSpare = 100;
    e.powerHoursLow = static_cast<std::uint64_t>(hours);
    e.writtenLow = 1000;
    return e;
}

HistoryFile oneDisk() {
    HistoryFile f;
    f.disks["builtIn|Model|512110190592"] = {entry(1), entry(2)};
    return f;
}

// A valid history file padded with trailing whitespace to exactly `size` bytes.
std::string paddedTo(const HistoryFile& f, std::size_t size) {
    // This throws when the encoding alone is already larger than size. The trailing spaces must
    // still parse for load to accept the padded file.
    std::string text = encodeHistory(f);
    if (text.size() > size) throw std::runtime_error("sample too big");
    text.append(size - text.size(), ' ');
    return text;
}

// Runs `body` in a child process that has given up root (CI runs as root, which would pass every
// permission check); its return value comes back as the exit status.
int runUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A non-root run keeps its identity. Supplementary groups and the group are dropped before
        // the user, because after setuid the process could no longer change them. Exit status 100
        // marks a failed drop.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(100);
            }
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit status 200 marks a child ended by a signal. The body's own codes stay small, so they do
    // not collide with 100 or 200.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// A directory that the unprivileged child owns.
void handToNobody(const fs::path& dir) {
    // Without root, the TempDir already belongs to the user who runs the child.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
}

// The extra 900 ms checks that set-aside names keep only the whole seconds, 1765635785.
const Instant kNow = Instant{seconds{1765635785}} + milliseconds{900};

TEST(HistoryStore, FileLivesInTheDirectory) {
    EXPECT_EQ(HistoryStore("/a/b").fileURL, fs::path("/a/b/history.json"));
}

// The nested missing directory checks that load does not create directories on the way: even "not"
// must not appear.
TEST(HistoryStore, NoFileGivesAnEmptyHistoryAndCreatesNothing) {
    TempDir tmp;
    const fs::path missingDir = tmp.path() / "not" / "yet";
    for (const auto& dir : {tmp.path(), missingDir}) {
        const auto loaded = HistoryStore(dir).load(kNow, true);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, HistoryFile());
    }
    EXPECT_TRUE(names(tmp.path()).empty());
}

// A file of exactly maxFileBytes loads, and one byte more gives an empty history. An oversized
// file stays in place unless load is asked to move it, and then it is gone from fileURL.
TEST(HistoryStore, SizeCeilingIsTwoMillionBytes) {
    const HistoryFile f = oneDisk();
    struct Case {
        std::size_t size;
        bool accepted;
    };
    for (const auto& c :
         {Case{HistoryStore::maxFileBytes, true}, Case{HistoryStore::maxFileBytes + 1, false}}) {
        TempDir tmp;
        const HistoryStore store(tmp.path());
        const std::string text = paddedTo(f, c.size);
        writeText(store.fileURL, text);
        ASSERT_EQ(fs::file_size(store.fileURL), c.size);

        const auto kept = store.load(kNow, false);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, c.accepted ? f : HistoryFile()) << c.size;
        // A load without the flag leaves the file's bytes unchanged.
        EXPECT_EQ(readText(store.fileURL), text);

        const auto moved = store.load(kNow, true);
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(*moved, c.accepted ? f : HistoryFile()) << c.size;
        EXPECT_EQ(fs::exists(store.fileURL), c.accepted) << c.size;
    }
}

TEST(HistoryStore, BrokenFilesAreSetAsideOnlyWhenAsked) {
    const std::string good = encodeHistory(oneDisk());
    // Each sample is the good text with one change, so that change alone makes it invalid. The
    // throw keeps a change in the encoding from quietly turning a case into valid text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto pos = text.find(from);
        if (pos == std::string::npos) throw std::runtime_error("sample lacks " + from);
        return text.replace(pos, from.size(), to);
    };
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"not json", "{\"version\": 1, \"disks\": {"},
        {"empty", ""},
        {"root array", "[]"},
        {"version 2", replaced("\"version\": 1", "\"version\": 2")},
        {"percentage 256", replaced("\"percentageUsed\": 4", "\"percentageUsed\": 256")},
        {"percentage -1", replaced("\"percentageUsed\": 4", "\"percentageUsed\": -1")},
        {"spare 300", replaced("\"availableSpare\": 100", "\"availableSpare\": 300")},
        {"no session", replaced("\"session\": \"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",", "")},
        {"counter -1", replaced("\"writtenLow\": 1000", "\"writtenLow\": -1")},
        {"counter 1.5", replaced("\"writtenLow\": 1000", "\"writtenLow\": 1.5")},
        {"counter 2^64", replaced("\"writtenLow\": 1000", "\"writtenLow\": 18446744073709551616")},
        {"bad date", replaced("2026-12-13T00:00:01Z", "2026-12-13T00:00:01.5Z")},
        {"bad date 2", replaced("2026-12-13T00:00:01Z", "13/12/2026")},
        {"deep nesting", std::string(100000, '[')},
        {"invalid utf-8", replaced("builtIn|Model", "builtIn|Mod\xc3l")},
    };
    // Without the flag, load gives an empty history and leaves the file. With the flag, the file
    // is renamed to history.broken-<seconds>.json with its content intact, and load still returns
    // an empty history rather than nullopt.
    for (const auto& [what, text] : broken) {
        TempDir tmp;
        const HistoryStore store(tmp.path());
        writeText(store.fileURL, text);

        const auto kept = store.load(kNow, false);
        ASSERT_TRUE(kept.has_value()) << what;
        EXPECT_EQ(*kept, HistoryFile()) << what;
        EXPECT_EQ(names(tmp.path()), std::set<std::string>{"history.json"}) << what;
        EXPECT_EQ(readText(store.fileURL), text) << what;

        const auto moved = store.load(kNow, true);
        ASSERT_TRUE(moved.has_value()) << what;
        EXPECT_EQ(*moved, HistoryFile()) << what;
        EXPECT_EQ(names(tmp.path()), std::set<std::string>{"history.broken-1765635785.json"})
            << what;
        EXPECT_EQ(readText(tmp.path() / "history.broken-1765635785.json"), text) << what;
    }
}

TEST(HistoryStore, SetAsideNameUsesWholeSecondsTruncatedTowardZero) {
    struct Case {
        Instant now;
        std::string name;
    };
    // Truncation is toward zero: -1500 ms gives -1, where a floor would give -2. 999 ms gives 0,
    // and one nanosecond past 2000000000 s stays 2000000000.
    const std::vector<Case> cases = {
        {Instant{seconds{0}}, "history.broken-0.json"},
        {Instant{milliseconds{999}}, "history.broken-0.json"},
        {Instant{milliseconds{-1500}}, "history.broken--1.json"},
        {Instant{seconds{2000000000}} + nanoseconds{1}, "history.broken-2000000000.json"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const HistoryStore store(tmp.path());
        writeText(store.fileURL, "broken");
        ASSERT_TRUE(store.load(c.now, true).has_value());
        EXPECT_EQ(names(tmp.path()), std::set<std::string>{c.name});
    }
}

// When the set-aside name is taken, load returns nullopt and touches neither file. One second
// later the name is new, and the move succeeds.
TEST(HistoryStore, SetAsideNeverReplacesAnEarlierBrokenFile) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    writeText(store.fileURL, "second broken file");
    writeText(tmp.path() / "history.broken-1765635785.json", "first broken file");

    EXPECT_EQ(store.load(kNow, true), std::nullopt);
    EXPECT_EQ(readText(store.fileURL), "second broken file");
    EXPECT_EQ(readText(tmp.path() / "history.broken-1765635785.json"), "first broken file");
    EXPECT_EQ(names(tmp.path()).size(), 2u);

    // A second later the name is free again.
    EXPECT_EQ(store.load(kNow + seconds{1}, true), HistoryFile());
    EXPECT_EQ(readText(tmp.path() / "history.broken-1765635786.json"), "second broken file");
}

TEST(HistoryStore, AcceptsWhatTheLimitsDoNotCover) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    HistoryFile f;
    // This gives 31 disks, one of them with 62 entries in no date order, and an empty pending map.
    // That empty map is kept as distinct from an absent one.
    for (int k = 0; k < 31; ++k) f.disks["usb|Disk|" + std::to_string(k)] = {entry(k)};
    for (int i = 0; i < 61; ++i) f.disks["usb|Disk|0"].push_back(entry(100 - i));  // any order
    f.pending = std::map<std::string, HistoryEntry>{};
    ASSERT_FALSE(store.save(f));
    EXPECT_EQ(store.load(kNow, true), f);
}

// Both disk and pending dates are floored, matching how save drops fractions: 2 s + 750 ms becomes
// 2 s, and 9 s - 250 ms (8.75 s) becomes 8 s.
HistoryFile wholeSeconds(const HistoryFile& f) {
    HistoryFile out;
    out.version = f.version;
    auto cut = [](HistoryEntry e) {
        e.date = floor<seconds>(e.date);
        return e;
    };
    for (const auto& [key, entries] : f.disks) {
        for (const auto& e : entries) out.disks[key].push_back(cut(e));
    }
    if (f.pending) {
        std::map<std::string, HistoryEntry> pending;
        for (const auto& [key, e] : *f.pending) pending.emplace(key, cut(e));
        out.pending = std::move(pending);
    }
    return out;
}

TEST(HistoryStore, SaveRoundTripsExceptFractionsOfSeconds) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    HistoryFile f = oneDisk();
    auto& e = f.disks.begin()->second[1];
    // These are the extremes: every counter half at its maximum, percentage 255 and spare 0.
    e.mediaErrorsLow = e.mediaErrorsHigh = e.writtenLow = e.writtenHigh = e.powerHoursLow =
        e.powerHoursHigh = std::numeric_limits<std::uint64_t>::max();
    e.percentageUsed = 255;
    e.availableSpare = 0;
    e.date += milliseconds{750};
    f.pending = std::map<std::string, HistoryEntry>{{"usb|?|0", entry(9)}};
    f.pending->begin()->second.date -= milliseconds{250};

    ASSERT_FALSE(store.save(f));
    const auto loaded = store.load(kNow, true);
    ASSERT_TRUE(loaded.has_value());

    const HistoryFile expected = wholeSeconds(f);
    // This inequality shows the fractions really were present, so the equality that follows checks
    // that they were dropped.
    EXPECT_NE(*loaded, f);
    EXPECT_EQ(*loaded, expected);
}

// Saved text equals encodeHistory's output. An absent pending leaves out its key, and keys come in
// sorted order, so availableSpare precedes date and disks precedes version.
TEST(HistoryStore, SaveWritesSortedTextWithNoPendingWhenAbsent) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    ASSERT_FALSE(store.save(oneDisk()));
    const std::string text = readText(store.fileURL);
    EXPECT_EQ(text, encodeHistory(oneDisk()));
    EXPECT_EQ(text.find("\"pending\""), std::string::npos);
    EXPECT_LT(text.find("\"availableSpare\""), text.find("\"date\""));
    EXPECT_LT(text.find("\"disks\""), text.find("\"version\""));
}

TEST(HistoryStore, SaveSetsOwnerOnlyPermissions) {
    TempDir tmp;
    // The old mask is restored right after save, before any assertion can return early and leave
    // the mask in place.
    const mode_t oldMask = ::umask(0277);  // a mask that would strip the owner's write bits
    const HistoryStore nested(tmp.path() / "a" / "b");
    const auto ec = nested.save(oneDisk());
    ::umask(oldMask);
    ASSERT_FALSE(ec) << ec.message();
    // Both directories that save created get 0700, whatever the mask.
    EXPECT_EQ(mode(tmp.path() / "a"), 0700u);
    EXPECT_EQ(mode(tmp.path() / "a" / "b"), 0700u);
    EXPECT_EQ(mode(nested.fileURL), 0600u);
    // No temporary file is left next to the saved one.
    EXPECT_EQ(names(tmp.path() / "a" / "b"), std::set<std::string>{"history.json"});

    // An existing directory keeps its mode; an existing file is tightened.
    const fs::path shared = tmp.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    writeText(shared / "history.json", "old");
    ::chmod((shared / "history.json").c_str(), 0644);
    ASSERT_FALSE(HistoryStore(shared).save(oneDisk()));
    EXPECT_EQ(mode(shared), 0755u);
    EXPECT_EQ(mode(shared / "history.json"), 0600u);
    EXPECT_EQ(HistoryStore(shared).load(kNow, false), oneDisk());
}

// Save puts a regular file where the link was, so the link's target keeps its content.
TEST(HistoryStore, SaveReplacesASymlinkInsteadOfWritingThroughIt) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    writeText(tmp.path() / "elsewhere", "untouched");
    fs::create_symlink(tmp.path() / "elsewhere", store.fileURL);
    ASSERT_FALSE(store.save(oneDisk()));
    EXPECT_FALSE(fs::is_symlink(store.fileURL));
    EXPECT_EQ(readText(tmp.path() / "elsewhere"), "untouched");
    EXPECT_EQ(store.load(kNow, false), oneDisk());
}

TEST(HistoryStore, SaveFailuresAreReportedAndLeaveNoTrace) {
    TempDir tmp;
    writeText(tmp.path() / "file", "x");
    // A regular file on the path gives not_a_directory.
    const auto underFile = HistoryStore(tmp.path() / "file" / "dir").save(oneDisk());
    EXPECT_EQ(underFile, std::errc::not_a_directory);

    // Only the failure itself is checked here. The names check shows that no temporary file is
    // left behind.
    fs::create_directory(tmp.path() / "history.json");  // the target is a directory
    const auto overDir = HistoryStore(tmp.path()).save(oneDisk());
    EXPECT_TRUE(overDir);
    EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"file", "history.json"}));

    HistoryFile badText;
    // A key that is not valid UTF-8 gives illegal_byte_sequence, and no history file is created.
    badText.disks["usb|\xff|1"] = {entry(1)};
    const HistoryStore fresh(tmp.path() / "fresh");
    EXPECT_EQ(fresh.save(badText), std::errc::illegal_byte_sequence);
    EXPECT_FALSE(fs::exists(fresh.fileURL));
}

TEST(HistoryStore, UnwritableDirectoryKeepsTheOldFile) {
    TempDir tmp;
    handToNobody(tmp.path());
    // Each nonzero return code names the step that went wrong. Directory mode 0500 stops save with
    // permission_denied and keeps the old file, with no leftovers.
    const int status = runUnprivileged([&] {
        const HistoryStore store(tmp.path() / "h");
        if (store.save(oneDisk())) return 1;
        if (::chmod((tmp.path() / "h").c_str(), 0500) != 0) return 2;
        HistoryFile changed = oneDisk();
        changed.disks.clear();
        if (store.save(changed) != std::errc::permission_denied) return 3;
        if (store.load(kNow, false) != oneDisk()) return 4;
        if (names(tmp.path() / "h") != std::set<std::string>{"history.json"}) return 5;
        // A missing directory below a read-only one cannot be created.
        if (HistoryStore(tmp.path() / "h" / "sub").save(changed) != std::errc::permission_denied) {
            return 6;
        }
        ::chmod((tmp.path() / "h").c_str(), 0700);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(HistoryStore, UnreadableFileIsUnusableAndLeftInPlace) {
    TempDir tmp;
    handToNobody(tmp.path());
    const int status = runUnprivileged([&] {
        const HistoryStore store(tmp.path());
        if (store.save(oneDisk())) return 1;
        if (::chmod(store.fileURL.c_str(), 0200) != 0) return 2;
        // A write-only file (0200) makes load return nullopt, even with the flag, and the file is
        // not moved aside.
        if (store.load(kNow, true) != std::nullopt) return 3;  // not "no history yet"
        if (names(tmp.path()) != std::set<std::string>{"history.json"}) return 4;
        // A directory that cannot be searched hides even whether the file exists.
        if (::chmod(store.fileURL.c_str(), 0600) != 0) return 5;
        // Removing the directory's search bit stops load from telling whether the file exists.
        if (::chmod(tmp.path().c_str(), 0600) != 0) return 6;
        if (store.load(kNow, true) != std::nullopt) return 7;
        ::chmod(tmp.path().c_str(), 0700);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(HistoryStore, SomethingOtherThanAFileIsLeftAlone) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    // A FIFO at fileURL gives nullopt and stays where it is.
    ASSERT_EQ(::mkfifo(store.fileURL.c_str(), 0600), 0);
    EXPECT_EQ(store.load(kNow, true), std::nullopt);  // and does not block on the FIFO
    EXPECT_EQ(names(tmp.path()), std::set<std::string>{"history.json"});
}

TEST(HistoryStore, LeftoverTemporaryFilesDoNotConfuseLoad) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    // The leftovers are fresh and not aged, so save keeps them, and load ignores their broken
    // content. Three names remain at the end.
    ASSERT_FALSE(store.save(oneDisk()));
    writeText(tmp.path() / ".history.json.Ab12Cd", "{\"version\": 1, \"disks\": {");
    writeText(tmp.path() / ".history.json.000000", "");
    EXPECT_EQ(store.load(kNow, true), oneDisk());
    ASSERT_FALSE(store.save(HistoryFile()));
    EXPECT_EQ(store.load(kNow, true), HistoryFile());
    // Fresh leftovers may belong to a save that is still running.
    EXPECT_EQ(names(tmp.path()).size(), 3u);
}

// Sets a path's modification time `age` into the past, without following a symbolic link.
void age(const fs::path& p, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds are set to zero, and access and modification times are both set.
    // AT_SYMLINK_NOFOLLOW changes a link's own times, not its target's.
    const timespec then{now.tv_sec - static_cast<time_t>(age.count()), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(HistoryStore, SaveRemovesStaleTemporaryFilesOfItsOwnOnly) {
    TempDir tmp;
    const HistoryStore store(tmp.path());
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool removed;
    };
    // Only ".history.json." followed by six letters or digits, older than the cutoff, is removed.
    // The cutoff lies somewhere above 5 s and at or below 120 s. Five or seven characters, a
    // hyphen, a missing dot, another file's prefix and set-aside files are all kept.
    const Case files[] = {
        {".history.json.Ab12Cd", 120s, true},  // left by a killed save
        {".history.json.000000", 3600s, true},
        {".history.json.Xy34Zw", 5s, false},   // a save that may still be running
        {".history.json.Ab12C", 120s, false},  // not the temporary file pattern
        {".history.json.Ab12Cd7", 120s, false},
        {".history.json.Ab-2Cd", 120s, false},
        {"history.json.Ab12Cd", 120s, false},
        {".window-id.Ab12Cd", 120s, false},  // another file's temporary name
        {"history.broken-1765635785.json", 120s, false},
    };
    for (const auto& f : files) {
        writeText(tmp.path() / f.name, "{");
        age(tmp.path() / f.name, f.age);
    }
    // Only regular files: a symbolic link or a directory of that name is left alone.
    fs::create_symlink("/etc/hostname", tmp.path() / ".history.json.Ln12Cd");
    age(tmp.path() / ".history.json.Ln12Cd", 120s);
    fs::create_directory(tmp.path() / ".history.json.Dr12Cd");
    age(tmp.path() / ".history.json.Dr12Cd", 120s);
    // Another user's file is not ours to remove (checked where this test can make one).
    const bool root = ::geteuid() == 0;
    // Only root can hand a file to another user, so this case runs only under root.
    if (root) {
        writeText(tmp.path() / ".history.json.Nb12Cd", "{");
        ASSERT_EQ(::chown((tmp.path() / ".history.json.Nb12Cd").c_str(), 65534, 65534), 0);
        age(tmp.path() / ".history.json.Nb12Cd", 120s);
    }

    ASSERT_FALSE(store.save(oneDisk()));
    const auto left = names(tmp.path());
    for (const auto& f : files) EXPECT_EQ(left.count(f.name), f.removed ? 0u : 1u) << f.name;
    EXPECT_EQ(left.count(".history.json.Ln12Cd"), 1u);
    EXPECT_EQ(left.count(".history.json.Dr12Cd"), 1u);
    if (root) {
        EXPECT_EQ(left.count(".history.json.Nb12Cd"), 1u);
    }
    // The stale files are gone, and the save itself still reads back.
    EXPECT_EQ(store.load(kNow, false), oneDisk());
}

}  // namespace
}  // namespace quenwick
