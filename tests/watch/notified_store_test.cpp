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
    EXPECT_TRUE(store.load().empty());
    const NotifiedStates states{
        {"builtIn|Samsung SSD 980 PRO 1TB|1000204886016", {Verdict::caution, 0}},
        {"usb|Disk|5", {Verdict::danger, std::numeric_limits<std::uint64_t>::max()}},
        {"sata|\u65C5|7", {Verdict::healthy, 12}},
    };
    ASSERT_FALSE(store.save(states));
    EXPECT_EQ(store.load(), states);
    const auto mode = std::filesystem::status(dir.path("state") + "/quenwick").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(WatchNotifiedStore, RefusesWhatItDidNotWrite) {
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
    };
    for (const char* text : bad) EXPECT_FALSE(decodeNotified(text).has_value()) << text;
    EXPECT_TRUE(decodeNotified(R"({"version":1,"disks":{}})").has_value());
}

TEST(WatchNotifiedStore, ADamagedFileCostsOnlyARepeatedNotice) {
    TempDir dir;
    const NotifiedStore store{dir.write("notified.json", "{\"version\":1,\"disks\":{\"k\":")};
    EXPECT_TRUE(store.load().empty());
    ASSERT_FALSE(store.save({{"k", {Verdict::danger, 1}}}));
    EXPECT_EQ(store.load().at("k"), (DiskState{Verdict::danger, 1}));
}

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
