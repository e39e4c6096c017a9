// The watcher on a session bus of its own that the test ends: it must say why it stops.
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using namespace quenwick::testing;

pid_t startWatcher(const TempDir& dir, const std::string& address) {
    return spawn({QUENWICK_PROGRAM, "--watch"},
                 {"XDG_RUNTIME_DIR=" + dir.path(""), "XDG_DATA_HOME=" + dir.path("data"),
                  "XDG_STATE_HOME=" + dir.path("state"), "HOME=" + dir.path("home"),
                  "DBUS_SESSION_BUS_ADDRESS=" + address, "LANG=C.UTF-8"},
                 dir.path("watcher.err"));
}

// Whether the watcher joined the bus (besides the test's own connection) within a while.
bool watcherJoins(GDBusConnection* bus, seconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (connections(bus) < 2 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(50));
    return connections(bus) >= 2;
}

TEST(WatchLifetime, SaysWhyItStopsWhenTheSessionBusGoes) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    TempDir dir;
    const std::string address = "unix:path=" + dir.path("bus");
    GDBusConnection* bus = nullptr;
    const auto daemon = startBus(dir, address, &bus);
    ASSERT_TRUE(daemon.has_value()) << "the private bus never came up";
    const pid_t watcher = startWatcher(dir, address);
    ASSERT_GT(watcher, 0);
    EXPECT_TRUE(watcherJoins(bus, seconds(10))) << "the watcher never connected";
    g_object_unref(bus);

    ::kill(*daemon, SIGTERM);
    exitWithin(*daemon, seconds(5));
    EXPECT_EQ(exitWithin(watcher, seconds(5)), 1);
    EXPECT_NE(dir.read("watcher.err").find("the session bus went away"), std::string::npos)
        << dir.read("watcher.err");
}

// A desktop may start its autostart entries before the session bus is all there: the watcher
// asks again for a while instead of watching without a bus for the rest of the session.
TEST(WatchLifetime, FindsASessionBusThatComesUpAfterIt) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    TempDir dir;
    const std::string address = "unix:path=" + dir.path("bus");
    const pid_t watcher = startWatcher(dir, address);
    ASSERT_GT(watcher, 0);
    std::this_thread::sleep_for(milliseconds(500));
    GDBusConnection* bus = nullptr;
    const auto daemon = startBus(dir, address, &bus);
    ASSERT_TRUE(daemon.has_value()) << "the private bus never came up";
    EXPECT_TRUE(watcherJoins(bus, seconds(15))) << dir.read("watcher.err");
    EXPECT_EQ(dir.read("watcher.err"), "") << "no complaint while it still asks";
    g_object_unref(bus);
    ::kill(watcher, SIGTERM);
    EXPECT_EQ(exitWithin(watcher, seconds(5)), 0);
    ::kill(*daemon, SIGTERM);
    exitWithin(*daemon, seconds(5));
}

}  // namespace
}  // namespace quenwick::Watch
