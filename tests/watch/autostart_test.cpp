/*
 * Tests the watch autostart switch against files in a TempDir. watchingEnabled reads a per-user
 * autostart entry, setWatchingEnabled writes or deletes that entry, hidingEntryText supplies the
 * text written to switch watching off, and userAutostartPath works out from the environment where
 * the entry lives.
 */
#include "watch/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../helper/temp_dir.h"

namespace quenwick::Watch {
namespace {

using quenwick::testing::TempDir;

// Switching off writes the entry, so it exists afterwards. Switching on deletes it, so an absent
// file reads as on. setWatchingEnabled returns a value that tests false when it succeeds, which is
// what ASSERT_FALSE checks.
TEST(WatchAutostart, TheSwitchFollowsTheUsersEntry) {
    TempDir dir;
    const std::filesystem::path entry = dir.path("config") + "/autostart/" + autostartEntryName;
    EXPECT_TRUE(watchingEnabled(entry));  // installed entry alone: on by default

    ASSERT_FALSE(setWatchingEnabled(entry, false));
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(watchingEnabled(entry));
    ASSERT_FALSE(setWatchingEnabled(entry, false));  // off twice stays off
    EXPECT_FALSE(watchingEnabled(entry));

    ASSERT_FALSE(setWatchingEnabled(entry, true));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(watchingEnabled(entry));
    EXPECT_FALSE(setWatchingEnabled(entry, true));  // on when already on is no error
}

// Only Hidden=true or X-GNOME-Autostart-enabled=false switch watching off. A value that does not
// parse, such as Hidden=maybe, or text that is not a key file at all, leaves it on.
TEST(WatchAutostart, ReadsEntriesTheUserOrOtherToolsWrote) {
    struct Case {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=x\nExec=quenwick --watch\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=quenwick --watch\nHidden=false\n", true},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=quenwick --watch\n", true},
        // GNOME Tweaks switches entries off this way.
        {"[Desktop Entry]\nName=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nName=x\nHidden=maybe\n", true},
        {"not a key file at all", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Every case rewrites the same file name in one directory, so each read sees only that
        // case's text.
        const std::string entry = dir.write(autostartEntryName, c.text);
        EXPECT_EQ(watchingEnabled(entry), c.enabled) << c.text;
    }
}

// The test is skipped, not failed, where the validator is missing. The entry's path is
// single-quoted for the shell.
TEST(WatchAutostart, TheHidingEntryValidates) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir dir;
    const std::string entry = dir.write(autostartEntryName, hidingEntryText());
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
}

// XDG_CONFIG_HOME counts only when it is absolute; a relative value falls back to HOME/.config.
// With neither variable set there is no path at all.
TEST(WatchAutostart, TheUsersEntryLivesInTheConfigDirectory) {
    struct Case {
        std::optional<std::string> configHome, home, path;
    } cases[] = {
        {"/c", "/h", std::string("/c/autostart/") + autostartEntryName},
        {std::nullopt, "/h", std::string("/h/.config/autostart/") + autostartEntryName},
        {"relative", "/h", std::string("/h/.config/autostart/") + autostartEntryName},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The lambda stands in for the environment lookup and answers only the two variables each
        // case sets.
        const auto path = userAutostartPath([&](const char* name) {
            return std::string(name) == "XDG_CONFIG_HOME" ? c.configHome
                   : std::string(name) == "HOME"          ? c.home
                                                          : std::nullopt;
        });
        EXPECT_EQ(path, c.path ? std::optional<std::filesystem::path>(*c.path) : std::nullopt);
    }
}

}  // namespace
}  // namespace quenwick::Watch
