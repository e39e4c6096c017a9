/*
 * Checks that development-only environment variables are read only while the hooks switch is on.
 * It also checks how the history file location is chosen from QWK_HISTORY_DIR, XDG_DATA_HOME and
 * HOME. Most cases go through environment(), which turns a map into a lookup, so they never touch
 * the real process environment. The last test is the exception: it sets two real variables and
 * puts them back at the end.
 */
#include "core/base/dev_hooks.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <map>

#include "core/base/build_info.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// Builds a lookup that answers from its own copy of the map, moved into the lambda. A name not in
// the map gives nullopt, while a name mapped to "" gives an empty string, so absent and empty stay
// distinguishable.
EnvironmentLookup environment(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Gives nullopt when historyStore finds no usable directory, otherwise only the store's fileURL,
// so each case compares one optional path.
std::optional<fs::path> fileFor(bool enabled, std::map<std::string, std::string> vars) {
    const auto store = historyStore(enabled, environment(std::move(vars)));
    if (!store) return std::nullopt;
    return store->fileURL;
}

// With the switch off even a present variable reads as nullopt; with it on, an empty value comes
// back as "" rather than nullopt.
TEST(DevHooks, VariablesAreInvisibleWhenTheSwitchIsOff) {
    const auto env = environment({{"QWK_SCREEN", "builtin"}, {"QWK_EMPTY", ""}});
    EXPECT_EQ(DevHooks::variable("QWK_SCREEN", false, env), std::nullopt);
    EXPECT_EQ(DevHooks::variable("QWK_SCREEN", true, env), "builtin");
    EXPECT_EQ(DevHooks::variable("QWK_EMPTY", true, env), "");
    EXPECT_EQ(DevHooks::variable("QWK_MISSING", true, env), std::nullopt);
}

TEST(DevHooks, EnabledFollowsTheBuildOption) {
    EXPECT_EQ(DevHooks::enabled(), build::developmentHooks);
}

TEST(HistoryLocation, DevelopmentDirectoryAndDefault) {
    const fs::path app = build::appId;
    const fs::path cwd = fs::current_path();
    struct Case {
        const char* what;
        bool enabled;
        std::map<std::string, std::string> vars;
        std::optional<fs::path> file;
    };
    // With the switch on, a non-empty QWK_HISTORY_DIR wins and history.json goes directly into it,
    // with no app id level; a relative one is resolved against the working directory. Otherwise an
    // absolute XDG_DATA_HOME gives <xdg>/<appId>/history.json, and an empty or relative one falls
    // back to HOME/.local/share/<appId>. With no usable XDG and an empty, relative or absent HOME
    // there is no store.
    const std::vector<Case> cases = {
        {"switch off ignores the variable",
         false,
         {{"QWK_HISTORY_DIR", "/tmp/h"}, {"XDG_DATA_HOME", "/data"}},
         "/data" / app / "history.json"},
        {"switch on moves the file",
         true,
         {{"QWK_HISTORY_DIR", "/tmp/h"}, {"XDG_DATA_HOME", "/data"}},
         fs::path("/tmp/h/history.json")},
        {"empty value is ignored",
         true,
         {{"QWK_HISTORY_DIR", ""}, {"XDG_DATA_HOME", "/data"}},
         "/data" / app / "history.json"},
        {"relative to the working directory",
         true,
         {{"QWK_HISTORY_DIR", "rel/dir"}},
         cwd / "rel/dir/history.json"},
        {"development directory needs no home",
         true,
         {{"QWK_HISTORY_DIR", "/x"}},
         fs::path("/x/history.json")},
        {"home fallback",
         false,
         {{"HOME", "/home/u"}},
         "/home/u/.local/share" / app / "history.json"},
        {"XDG wins over home",
         false,
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}},
         "/xdg" / app / "history.json"},
        {"empty XDG falls back",
         false,
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}},
         "/home/u/.local/share" / app / "history.json"},
        {"relative XDG falls back",
         false,
         {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}},
         "/home/u/.local/share" / app / "history.json"},
        {"nothing usable", false, {}, std::nullopt},
        {"empty home", false, {{"HOME", ""}}, std::nullopt},
        {"relative home", false, {{"HOME", "home"}, {"XDG_DATA_HOME", "x"}}, std::nullopt},
        {"switch on, nothing usable", true, {{"QWK_HISTORY_DIR", ""}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fileFor(c.enabled, c.vars), c.file) << c.what;
}

TEST(HistoryLocation, DefaultDirectoryIsNotCreated) {
    // defaultDirectory only computes the path; the directory must still not exist afterwards, so
    // asking for the location must not create anything on disk.
    const auto dir = HistoryStore::defaultDirectory(
        "org.example.Test", environment({{"XDG_DATA_HOME", "/nonexistent-qwk"}}));
    EXPECT_EQ(dir, fs::path("/nonexistent-qwk/org.example.Test"));
    EXPECT_FALSE(fs::exists("/nonexistent-qwk"));
}

// The real process environment, through the build's own switch.
TEST(HistoryLocation, ProcessEnvironmentThroughTheBuildSwitch) {
    // Both real values are saved first because setenv changes the environment for the rest of the
    // test process.
    const auto saved = processEnvironment("QWK_HISTORY_DIR");
    const auto savedXdg = processEnvironment("XDG_DATA_HOME");
    ::setenv("QWK_HISTORY_DIR", "/tmp/qwk-dev", 1);
    ::setenv("XDG_DATA_HOME", "/tmp/qwk-xdg", 1);
    // The argument-free forms read the real environment with the switch fixed by
    // build::developmentHooks, so the expected path depends on how the tests were built.
    const auto store = historyStore();
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->fileURL, build::developmentHooks
                                  ? fs::path("/tmp/qwk-dev/history.json")
                                  : fs::path("/tmp/qwk-xdg") / build::appId / "history.json");
    EXPECT_EQ(DevHooks::variable("QWK_HISTORY_DIR"),
              build::developmentHooks ? std::optional<std::string>("/tmp/qwk-dev") : std::nullopt);
    // An absent variable is restored by unsetting it, not by setting it to "", which
    // DevHooks::variable would report as an empty value rather than nullopt.
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    restore("QWK_HISTORY_DIR", saved);
    restore("XDG_DATA_HOME", savedXdg);
}

}  // namespace
}  // namespace quenwick
