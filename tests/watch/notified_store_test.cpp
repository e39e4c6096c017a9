/*
 * These tests check four things about NotifiedStore, a record of which disks have been told about.
 * States saved per disk key load back unchanged. decodeNotified refuses any text that breaks the
 * record's format. A notice id and service lead back to a disk without the file being written. A
 * damaged or unreadable record is reported rather than trusted. Each test works in its own
 * TempDir, so no state passes between them.
 */
#include "watch/notified_store.h"

#include <gtest/gtest.h>

#include <limits>

#include "../helper/temp_dir.h"

namespace quenwick::Watch {
namespace {

using quenwick::testing::TempDir;

TEST(WatchNotifiedStore, KeepsEveryStateThroughTheFile) {
    TempDir dir;
    const NotifiedStore store{dir.path("state") + "/quenwick/notified.json"};
    const NotifiedLoad none = store.load(Instant{});
    EXPECT_TRUE(none.states.empty());
    EXPECT_TRUE(none.known) << "no file yet: nothing was told";
    EXPECT_EQ(none.problem, "");
    // The states reach the edges the format allows: the largest 64-bit error count, the largest
    // 32-bit notice id, a non-ASCII key, and a state giving only verdict and count so the rest
    // take their defaults.
    const NotifiedStates states{
        {"builtIn|Samsung SSD 980 PRO 1TB|1000204886016",
         {Verdict::caution, 0, false, 7, "9c1f2e0b5d8a4c3e/:1.42"}},
        {"usb|Disk|5",
         {Verdict::danger, std::numeric_limits<std::uint64_t>::max(), true, 4294967295u}},
        {"sata|\u65C5|7", {Verdict::healthy, 12}},
    };
    // save gives a value that tests false on success, so the assert stops the test when saving
    // fails.
    ASSERT_FALSE(store.save(states));
    EXPECT_EQ(store.load(Instant{}).states, states);
    // Every directory it made, the state home included, is the user's alone.
    for (const char* made : {"state", "state/quenwick"}) {
        // Masking with perms::all drops the bits that are not permissions, so the check is for
        // exactly owner read, write and search.
        const auto mode = std::filesystem::status(dir.path(made)).permissions();
        EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all) << made;
    }
}

TEST(WatchNotifiedStore, RefusesWhatItDidNotWrite) {
    // Each text breaks one rule. Errors must be a decimal string with no sign and no leading zero,
    // and must fit 64 bits. Lost must be a boolean. Notice must fit 32 bits. Service must be a
    // string.
    const char* bad[] = {
        "",
        "[]",
        R"({"version":2,"disks":{}})",
        R"({"version":1})",
        R"({"version":1,"disks":{"k":{"verdict":"unreadable","errors":"0"}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":3}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"-3"}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"03"}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"18446744073709551616"}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution"}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"3","lost":1}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"3","notice":-1}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"3","notice":4294967296}}})",
        R"({"version":1,"disks":{"k":{"verdict":"caution","errors":"3","notice":4,"service":4}}})",
    };
    for (const char* text : bad) EXPECT_FALSE(decodeNotified(text).has_value()) << text;
    // The smallest record that decodes: version 1 with no disks.
    EXPECT_TRUE(decodeNotified(R"({"version":1,"disks":{}})").has_value());
}

// A watcher that restarted finds the disk of a notice still on the screen by its id, only while
// the service that gave the id runs: a service started since counts its ids afresh, and reading
// the record changes nothing in it.
TEST(WatchNotifiedStore, FindsTheDiskOfANoticeByItsIdAndService) {
    TempDir dir;
    const NotifiedStore store{dir.path("state") + "/quenwick/notified.json"};
    EXPECT_FALSE(store.diskOfNotice(7, "bus/:1.42").has_value()) << "no record yet";
    ASSERT_FALSE(store.save({{"a", {Verdict::caution, 0, false, 7, "bus/:1.42"}},
                             {"b", {Verdict::danger, 3, false, 8, "bus/:1.42"}},
                             {"c", {Verdict::caution, 0, false, 9, ""}}}));
    // The bytes are kept so that the lookups below can be shown to leave the file as it was.
    const std::string before = dir.read("state/quenwick/notified.json");
    struct Case {
        std::uint32_t id;
        const char* service;
        std::optional<std::string> disk;
    };
    // A lookup matches only when both the id and the service equal a saved pair. Disk c, saved
    // with an empty service, is never found, even when the query's service is also empty.
    for (const Case& c :
         {Case{7, "bus/:1.42", "a"}, Case{8, "bus/:1.42", "b"}, Case{7, "bus/:1.43", std::nullopt},
          Case{7, "other/:1.42", std::nullopt}, Case{9, "", std::nullopt},
          Case{10, "bus/:1.42", std::nullopt}, Case{0, "bus/:1.42", std::nullopt}})
        EXPECT_EQ(store.diskOfNotice(c.id, c.service), c.disk) << c.id << " " << c.service;
    EXPECT_EQ(dir.read("state/quenwick/notified.json"), before);
    // A truncated record makes the lookup answer nothing, and unlike load it does not move the
    // file.
    dir.write("state/quenwick/notified.json", "{\"version\":1,");
    EXPECT_FALSE(store.diskOfNotice(7, "bus/:1.42").has_value());
    EXPECT_EQ(dir.read("state/quenwick/notified.json"), "{\"version\":1,")
        << "a damaged record is left";
}

// A damaged record is set aside under a name of its own and said, naming both files; the caller
// learns that what was told is not known.
TEST(WatchNotifiedStore, ADamagedFileIsSetAsideAndNamed) {
    TempDir dir;
    const NotifiedStore store{dir.write("notified.json", "{\"version\":1,\"disks\":{\"k\":")};
    // The set-aside name carries this instant's whole seconds, as notified.broken-1765635785.json
    // beside the record.
    const Instant now{std::chrono::seconds{1765635785}};
    const NotifiedLoad damaged = store.load(now);
    EXPECT_TRUE(damaged.states.empty());
    EXPECT_FALSE(damaged.known);
    EXPECT_EQ(damaged.problem, "the record of notified disks " + store.file.string() +
                                   " was damaged and is kept as " +
                                   dir.path("notified.broken-1765635785.json") +
                                   "; the history stands in for it.");
    EXPECT_EQ(dir.read("notified.broken-1765635785.json"), "{\"version\":1,\"disks\":{\"k\":");
    EXPECT_FALSE(dir.exists("notified.json"));
    // Once the damaged file is moved, its name is free again, so the next save writes a fresh
    // record.
    ASSERT_FALSE(store.save({{"k", {Verdict::danger, 1}}}));
    // DiskState equality covers the defaulted fields too.
    EXPECT_EQ(store.load(now).states.at("k"), (DiskState{Verdict::danger, 1}));

    // Not a file at all: named with the system's reason, and left where it is.
    TempDir other;
    // A directory at the record's path makes reading fail, and the system's error text is quoted
    // in parentheses.
    std::filesystem::create_directory(other.path("notified.json"));
    const NotifiedStore directory{other.path("notified.json")};
    const NotifiedLoad unreadable = directory.load(now);
    EXPECT_FALSE(unreadable.known);
    EXPECT_EQ(unreadable.problem, "cannot read the record of notified disks " +
                                      other.path("notified.json") +
                                      " (Is a directory); the history stands in for it.");
    EXPECT_TRUE(std::filesystem::is_directory(other.path("notified.json")));
}

// XDG_STATE_HOME is used only when it is absolute. Otherwise HOME/.local/state is used, and no
// store results when HOME is relative or unset.
TEST(WatchNotifiedStore, LivesInTheUsersStateDirectory) {
    struct Case {
        std::optional<std::string> stateHome, home;
        std::optional<std::string> file;
    } cases[] = {
        {"/s", "/h", "/s/quenwick/notified.json"},
        {std::nullopt, "/h", "/h/.local/state/quenwick/notified.json"},
        {"relative", "/h", "/h/.local/state/quenwick/notified.json"},
        {"", "/h", "/h/.local/state/quenwick/notified.json"},
        {std::nullopt, "relative", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The lambda stands in for the environment and answers only XDG_STATE_HOME and HOME.
        const auto store = NotifiedStore::defaultStore([&](const char* name) {
            return std::string(name) == "XDG_STATE_HOME" ? c.stateHome
                   : std::string(name) == "HOME"         ? c.home
                                                         : std::nullopt;
        });
        ASSERT_EQ(store.has_value(), c.file.has_value()) << c.stateHome.value_or("-");
        if (store) {
            EXPECT_EQ(store->file, *c.file);
        }
    }
}

}  // namespace
}  // namespace quenwick::Watch
