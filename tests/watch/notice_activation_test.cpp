// A click on a notice whose sender has gone (a `--watch --once` run, a watcher that restarted)
// still reaches the window: a watcher maps the notice's id to its disk through the record of
// notified disks and asks the window over the session bus, and the bus starts the window by its
// service file. Here the "window" is a recorder program the test's own bus starts the same way.
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "watch/dbus_notifier.h"
#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using namespace quenwick::testing;

constexpr const char* kNotifications = "org.freedesktop.Notifications";

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The notification service says the user clicked notification `id`.
void click(GDBusConnection* bus, std::uint32_t id) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string("default"));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kNotifications, "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
        "EmitSignal", g_variant_new("(sssav)", kNotifications, "ActionInvoked", "us", &args),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
}

GDBusConnection* connect(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

template <typename Done>
bool waitUntil(Done done, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (!done() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(50));
    return done();
}

TEST(WatchActivation, ANoticeWhoseSenderHasEndedOpensTheWindowOnItsDisk) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    TempDir dir;
    // The bus starts the window by its service file, as the installed one does.
    std::filesystem::create_directories(dir.path("services"));
    std::ofstream(dir.path("services/org.quenwick.Quenwick.service"))
        << "[D-BUS Service]\nName=org.quenwick.Quenwick\nExec=" << QUENWICK_ACTIVATION_RECORDER
        << " " << dir.path("activated") << "\n";
    const std::string address = "unix:path=" + dir.path("bus");
    GDBusConnection* bus = nullptr;
    const auto daemon = startBus(dir, address, &bus, dir.path("services"));
    ASSERT_TRUE(daemon.has_value()) << "the private bus never came up: " << dir.read("daemon.err");
    const pid_t service = spawn(
        {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "notification_daemon"},
        {"DBUS_SESSION_BUS_ADDRESS=" + address}, dir.path("service.err"));
    ASSERT_GT(service, 0);
    if (!waitUntil([&] { return nameHasOwner(bus, kNotifications); }, seconds(20))) {
        ::kill(service, SIGKILL);
        ::kill(*daemon, SIGKILL);
        GTEST_SKIP() << "no python3-dbusmock: " << dir.read("service.err");
    }

    // The check of a `--once` run: a connection of its own, which ends with the run.
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    fixture.pages["/dev/nvme0"] = makePage(failing());
    std::uint32_t id = 0;
    std::string key;
    {
        GDBusConnection* once = connect(address);
        ASSERT_NE(once, nullptr);
        g_dbus_connection_set_exit_on_close(once, FALSE);
        DbusNotifier notifier(once, [](const std::string&) {});
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(result.notices.size(), 1u);
        ASSERT_TRUE(result.notices[0].sent);
        id = notifier.lastId();
        key = result.notices[0].notice.key;
        g_dbus_connection_flush_sync(once, nullptr, nullptr);
        g_dbus_connection_close_sync(once, nullptr, nullptr);
        g_object_unref(once);
    }
    EXPECT_EQ(key, "builtIn|Samsung SSD 980 PRO 1TB|1000204886016");

    // A watcher started after it, with the same record of notified disks.
    const int before = connections(bus);
    const pid_t watcher =
        spawn({QUENWICK_PROGRAM, "--watch"},
              {"XDG_RUNTIME_DIR=" + dir.path(""), "XDG_DATA_HOME=" + dir.path("data"),
               "XDG_STATE_HOME=" + dir.path("state"), "HOME=" + dir.path("home"),
               "DBUS_SESSION_BUS_ADDRESS=" + address, "LANG=C.UTF-8"},
              dir.path("watcher.err"));
    ASSERT_GT(watcher, 0);
    EXPECT_TRUE(waitUntil([&] { return connections(bus) > before; }, seconds(10)));

    // The click, again until the watcher listens (it joins the bus just before it does).
    const auto activated = [&] { return !dir.read("activated").empty(); };
    for (int attempt = 0; attempt < 20 && !activated(); ++attempt) {
        click(bus, id);
        waitUntil(activated, milliseconds(500));
    }
    EXPECT_TRUE(waitUntil(activated, seconds(10))) << dir.read("watcher.err");
    const std::string calls = dir.read("activated");
    EXPECT_EQ(calls.substr(0, calls.find('\n') + 1), "ActivateAction open-disk " + key + "\n")
        << calls;
    // Asked through the bus, not started as a program of its own.
    EXPECT_EQ(dir.read("watcher.err").find("starting it instead"), std::string::npos)
        << dir.read("watcher.err");

    ::kill(watcher, SIGTERM);
    EXPECT_EQ(exitWithin(watcher, seconds(5)), 0);
    ::kill(service, SIGTERM);
    exitWithin(service, seconds(5));
    g_object_unref(bus);
    ::kill(*daemon, SIGTERM);
    exitWithin(*daemon, seconds(5));
}

}  // namespace
}  // namespace quenwick::Watch
