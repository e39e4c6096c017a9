// The watcher on a session bus of its own that the test ends: it must say why it stops.
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "../helper/temp_dir.h"

extern char** environ;

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using quenwick::testing::TempDir;

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env,
            const std::string& errorFile) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::optional<int> exitWithin(pid_t pid, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// How many clients the bus has (their unique names).
int connections(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* names = g_variant_get_child_value(reply, 0);
    int unique = 0;
    for (gsize i = 0; i < g_variant_n_children(names); ++i) {
        GVariant* name = g_variant_get_child_value(names, i);
        if (g_variant_get_string(name, nullptr)[0] == ':') ++unique;
        g_variant_unref(name);
    }
    g_variant_unref(names);
    g_variant_unref(reply);
    return unique;
}

// Starts a private session bus at `address`; absent when it does not come up. The test's own
// connection to it is returned through `bus`.
std::optional<pid_t> startBus(const TempDir& dir, const std::string& address,
                              GDBusConnection** bus) {
    const pid_t daemon =
        spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address}, {},
              dir.path("daemon.err"));
    if (daemon <= 0) return std::nullopt;
    *bus = nullptr;
    for (auto deadline = steady_clock::now() + seconds(10);
         *bus == nullptr && steady_clock::now() < deadline;
         std::this_thread::sleep_for(milliseconds(50))) {
        *bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    if (*bus == nullptr) {
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        return std::nullopt;
    }
    g_dbus_connection_set_exit_on_close(*bus, FALSE);
    return daemon;
}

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
