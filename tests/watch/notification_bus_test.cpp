// Runs only inside a private session bus (dbus-run-session; see tests/watch.cmake), with
// python3-dbusmock's notification daemon standing in for the desktop's notification service.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/text/l10n.h"
#include "watch/dbus_notifier.h"
#include "watch_fixture.h"

extern char** environ;

namespace quenwick::Watch {
namespace {

using namespace std::chrono;
using namespace quenwick::testing;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct NotifyCall {
    std::string summary, body;
    std::uint32_t replaces = 0;
    std::optional<std::uint8_t> urgency;
    std::vector<std::string> actions;
    std::string desktopEntry;
};

// Starts python3-dbusmock's notification daemon on the session bus and reads back what it was
// asked to do; ready() stays false when the bus or the daemon is missing, and each test then
// skips.
class NotificationService {
  public:
    NotificationService() {
        // Without a session bus address there is nothing to join, and ready_ stays false.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ == nullptr) return;
        // Debian's own interpreter: the module is a Debian package, not a pip one.
        const char* argv[] = {"/usr/bin/python3",    "-m",   "dbusmock", "--session", "--template",
                              "notification_daemon", nullptr};
        // On a failed spawn pid_ is set back to -1, so the destructor kills nothing.
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
            return;
        }
        // The daemon needs time to claim its name: NameHasOwner is polled every 50 ms for up to 20
        // s, and a failed call counts as not yet owned.
        const auto deadline = steady_clock::now() + seconds(20);
        while (!ready_ && steady_clock::now() < deadline) {
            GVariant* r = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"),
                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
            if (r != nullptr) {
                gboolean owned = FALSE;
                g_variant_get(r, "(b)", &owned);
                g_variant_unref(r);
                ready_ = owned;
            }
            if (!ready_) std::this_thread::sleep_for(milliseconds(50));
        }
    }
    // Stops the daemon and reaps it before dropping the bus reference, so no stray service
    // outlives the test.
    ~NotificationService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (bus_ != nullptr) g_object_unref(bus_);
    }
    bool ready() const { return ready_; }
    GDBusConnection* bus() const { return bus_; }

    // The Notify calls the service received since the last look, and forgets them.
    std::vector<NotifyCall> takeNotifyCalls() {
        std::vector<NotifyCall> calls;
        // GetCalls answers with a list of (timestamp, method, arguments), each argument boxed in a
        // variant; when the call fails, an empty list comes back.
        GVariant* reply = mock("GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"));
        if (reply == nullptr) return calls;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* call = g_variant_get_child_value(list, i);
            guint64 when = 0;
            const char* method = nullptr;
            GVariant* args = nullptr;
            g_variant_get(call, "(t&s@av)", &when, &method, &args);
            // Only Notify with all eight arguments is kept; by the notification protocol's order,
            // the replaces id is the second argument, and summary, body, actions and hints are the
            // fourth to the seventh.
            if (std::string(method) == "Notify" && g_variant_n_children(args) == 8) {
                // Unboxes argument n; the caller owns the returned value and unrefs it below.
                const auto arg = [&](gsize n) {
                    GVariant* boxed = g_variant_get_child_value(args, n);
                    GVariant* value = g_variant_get_variant(boxed);
                    g_variant_unref(boxed);
                    return value;
                };
                NotifyCall c;
                GVariant* replaces = arg(1);
                c.replaces = g_variant_get_uint32(replaces);
                g_variant_unref(replaces);
                GVariant* summary = arg(3);
                GVariant* body = arg(4);
                GVariant* actions = arg(5);
                GVariant* hints = arg(6);
                c.summary = g_variant_get_string(summary, nullptr);
                c.body = g_variant_get_string(body, nullptr);
                for (gsize a = 0; a < g_variant_n_children(actions); ++a) {
                    GVariant* s = g_variant_get_child_value(actions, a);
                    c.actions.emplace_back(g_variant_get_string(s, nullptr));
                    g_variant_unref(s);
                }
                guchar urgency = 0;
                // The urgency hint is a byte: the tests below expect 1 for caution and 2 for
                // danger.
                if (g_variant_lookup(hints, "urgency", "y", &urgency)) c.urgency = urgency;
                const char* entry = nullptr;
                if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) c.desktopEntry = entry;
                for (GVariant* v : {summary, body, actions, hints}) g_variant_unref(v);
                calls.push_back(std::move(c));
            }
            g_variant_unref(args);
            g_variant_unref(call);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        // Clearing the record makes each call return only what came in since the last one, so
        // every check step sees only its own Notify calls.
        if (GVariant* cleared = mock("ClearCalls", nullptr, nullptr)) g_variant_unref(cleared);
        return calls;
    }

    // The service says the user picked `action` on notification `id`.
    void invoke(unsigned id, const char* action) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
        g_variant_builder_add(&args, "v", g_variant_new_string(action));
        if (GVariant* r =
                mock("EmitSignal", g_variant_new("(sssav)", kName, "ActionInvoked", "us", &args),
                     nullptr))
            g_variant_unref(r);
    }

    // The service says notification `id` went away (2: the user dismissed it).
    void close(unsigned id) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
        // Reason 2 in NotificationClosed stands for a notification the user dismissed, as the
        // comment above says.
        g_variant_builder_add(&args, "v", g_variant_new_uint32(2));
        if (GVariant* r =
                mock("EmitSignal",
                     g_variant_new("(sssav)", kName, "NotificationClosed", "uu", &args), nullptr))
            g_variant_unref(r);
    }

  private:
    GVariant* mock(const char* method, GVariant* args, const GVariantType* type) {
        return g_dbus_connection_call_sync(bus_, kName, kPath, "org.freedesktop.DBus.Mock", method,
                                           args, type, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                           nullptr);
    }

    GDBusConnection* bus_ = nullptr;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Lets signals reach their handlers until `done` holds or a few seconds have passed.
template <typename Done>
bool iterateUntil(Done done) {
    // The notifier's signal handlers run on the default main context, which this thread has to
    // iterate: every pending source is dispatched without blocking, then a 10 ms pause follows,
    // until done holds or 5 s have passed.
    const auto deadline = steady_clock::now() + seconds(5);
    while (!done() && steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return done();
}

// Skips rather than fails, since these tests need the bus that ctest provides; because it expands
// to a bare if, it must be used as a statement of its own.
#define REQUIRE_SERVICE(service)                                       \
    if (!(service).ready())                                            \
    GTEST_SKIP() << "no private session bus or python3-dbusmock; run " \
                    "through ctest (dbus-run-session)"

// One notifier and one machine serve all the steps, so each check sees the state the step before
// it remembered, and only the two steps that make things worse may bring a Notify call.
TEST(WatchBus, NotifiesOncePerWorseStateWithItsUrgencyAndOpensTheWindow) {
    NotificationService service;
    REQUIRE_SERVICE(service);
    int opened = 0;
    std::string openedOn;
    DbusNotifier notifier(service.bus(), [&](const std::string& key) {
        ++opened;
        openedOn = key;
    });
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);

    struct Step {
        const char* what;
        PageValues page;
        std::optional<NotifyCall> expected;
    };
    const std::string wear =
        "85% of the disk's rated write endurance is used up.\n"
        "Make sure your backup is up to date, and check again in a few weeks.";
    const std::string spare =
        "The disk's reserve space for replacing worn-out parts is running low.\n"
        "Worse than at the last notice, when it needed attention.\n"
        "Back up your data now, before anything else.";
    // The same failing page with ten more power-on hours: the reading changes but the verdict and
    // error count do not, so no second danger notice is expected.
    PageValues failingAgain = failing();
    failingAgain.powerOnHours += 10;
    const Step steps[] = {
        {"healthy", healthy(), std::nullopt},
        {"healthy -> caution", worn(),
         NotifyCall{"Built-in SSD (1 TB · Built-in) needs attention", wear, 0, 1, {}, {}}},
        {"caution again", worn(), std::nullopt},
        {"caution -> danger", failing(),
         NotifyCall{"Built-in SSD (1 TB · Built-in) is at risk", spare, 0, 2, {}, {}}},
        {"danger again", failingAgain, std::nullopt},
    };
    // Starts at 0, the replaces id of a first notice, then takes each sent notice's id, which the
    // next notice must name.
    std::uint32_t lastId = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fixture.pages["/dev/nvme0"] = makePage(step.page);
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        const auto calls = service.takeNotifyCalls();
        // A step with no expected notice must bring no Notify call at all.
        ASSERT_EQ(calls.size(), step.expected ? 1u : 0u);
        if (!step.expected) continue;
        EXPECT_TRUE(result.notices.at(0).sent);
        EXPECT_EQ(calls[0].summary, step.expected->summary);
        EXPECT_EQ(calls[0].body, step.expected->body);
        EXPECT_EQ(calls[0].urgency, step.expected->urgency);
        // One action, listed once in the menus of services that list actions.
        EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Open Quenwick"}));
        EXPECT_EQ(calls[0].desktopEntry, "org.quenwick.Quenwick");
        // Each notice about the disk takes the place of the one before.
        EXPECT_EQ(calls[0].replaces, lastId);
        lastId = notifier.lastId();
    }

    // Another program's notification is not ours to act on; ours opens the window.
    service.invoke(notifier.lastId() + 100, "open");
    service.invoke(notifier.lastId(), "default");
    EXPECT_TRUE(iterateUntil([&] { return opened > 0; }));
    EXPECT_EQ(opened, 1);
    // On the disk the notice is about.
    EXPECT_EQ(openedOn, "builtIn|Samsung SSD 980 PRO 1TB|1000204886016");
}

// Any program on the session bus can send a signal named like the service's, to everyone or to
// the watcher alone; only the service's own connection may pick a notification's action.
TEST(WatchBus, AnActionFromAnotherSenderIsIgnored) {
    NotificationService service;
    REQUIRE_SERVICE(service);
    int opened = 0;
    DbusNotifier notifier(service.bus(), [&](const std::string&) { ++opened; });
    ASSERT_TRUE(notifier.notify(Notice{"Built-in SSD is at risk", "Spare is low.", true}));
    ASSERT_EQ(service.takeNotifyCalls().size(), 1u);

    GError* error = nullptr;
    // A second connection to the same bus, with nothing to do with the service; the forged signals
    // come from it.
    GDBusConnection* forger = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(forger, nullptr) << (error != nullptr ? error->message : "?");
    // The watcher's unique name, so each forged signal is also sent to it directly and not only
    // broadcast.
    const char* watcher = g_dbus_connection_get_unique_name(service.bus());
    // A null destination broadcasts; both kinds of address are tried with both action names.
    for (const char* destination : {static_cast<const char*>(nullptr), watcher}) {
        for (const char* action : {"open", "default"}) {
            EXPECT_TRUE(g_dbus_connection_emit_signal(
                forger, destination, kPath, kName, "ActionInvoked",
                g_variant_new("(us)", notifier.lastId(), action), nullptr));
        }
    }
    // Flushing puts the forged signals on the wire before the wait starts.
    g_dbus_connection_flush_sync(forger, nullptr, nullptr);
    // The forged signals are delivered (or not) before a round trip through the bus ends.
    EXPECT_FALSE(iterateUntil([&] { return opened > 0; }));
    EXPECT_EQ(opened, 0);

    // The service's own signal still opens the window.
    service.invoke(notifier.lastId(), "open");
    EXPECT_TRUE(iterateUntil([&] { return opened > 0; }));
    EXPECT_EQ(opened, 1);
    g_object_unref(forger);
}

TEST(WatchBus, NoServiceIsNamedAndTheNoticeIsKeptForLater) {
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), &g_object_unref);
    if (!bus) GTEST_SKIP() << "no private session bus";
    DbusNotifier notifier(bus.get(), [](const std::string&) {});
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    fixture.pages["/dev/nvme0"] = makePage(worn());
    const CheckResult lost = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(lost.notices.size(), 1u);
    EXPECT_FALSE(lost.notices[0].sent);
    EXPECT_NE(notifier.lastError().find(kName), std::string::npos) << notifier.lastError();

    NotificationService service;
    REQUIRE_SERVICE(service);
    // A later check with the same notifier, now that the service is up, sends the notice that did
    // not get through, as one Notify call.
    const CheckResult told = runCheck(machine, newSession(), &notifier, "en_US");
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_TRUE(told.notices[0].sent);
    EXPECT_EQ(service.takeNotifyCalls().size(), 1u);
}

// A machine with two built-in disks of one kind: each notice names its own, and a notice about
// one never takes the place of the other's.
TEST(WatchBus, TwoBuiltInDisksGetTwoDistinctTitles) {
    NotificationService service;
    REQUIRE_SERVICE(service);
    DbusNotifier notifier(service.bus(), [](const std::string&) {});
    TempDir dir;
    FixtureMachine fixture;
    Machine machine = fixture.machine(dir);
    // Copied before machine.scan is replaced, so the new scan calls the fixture's own and not
    // itself.
    const auto scan = machine.scan;
    machine.scan = [scan](std::map<std::string, std::string>* sources) {
        auto disks = scan(sources);
        // Every disk is made built-in, which leaves size as the only thing that tells the two
        // titles apart.
        for (auto& disk : disks) disk.connection = Connection::builtIn();
        return disks;
    };
    fixture.pages["/dev/nvme0"] = makePage(worn());
    fixture.pages["/dev/nvme1"] = makePage(worn());
    runCheck(machine, newSession(), &notifier, "en_US");
    auto calls = service.takeNotifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].summary, "Built-in SSD (1 TB · Built-in) needs attention");
    EXPECT_EQ(calls[1].summary, "Built-in SSD (2 TB · Built-in) needs attention");
    // Neither of the first two notices replaces anything, since each is the first about its disk.
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[1].replaces, 0u);
    // lastId is the id of the later Notify call, the one about the 2 TB disk on nvme1, as the next
    // step's summary shows.
    const std::uint32_t secondId = notifier.lastId();

    fixture.pages["/dev/nvme1"] = makePage(failing());
    runCheck(machine, newSession(), &notifier, "en_US");
    calls = service.takeNotifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "Built-in SSD (2 TB · Built-in) is at risk");
    // Only nvme1 got worse, so there is one notice, and it replaces that disk's own earlier
    // notice, not the 1 TB disk's.
    EXPECT_EQ(calls[0].replaces, secondId);
}

// Most services tell only a notice's sender that it was clicked: a `--once` run stays while its
// notice is on the screen, asks the window for the disk when it is clicked, and ends once the
// notice has gone.
TEST(WatchBus, ARunStaysForAClickWhileItsNoticeIsOnTheScreen) {
    NotificationService service;
    REQUIRE_SERVICE(service);
    std::vector<std::string> opened;
    DbusNotifier notifier(service.bus(), [&](const std::string& key) { opened.push_back(key); });
    // The key, the Notice's fifth field, is what the open callback receives when the notice is
    // clicked.
    ASSERT_TRUE(notifier.notify(Notice{"Disk is at risk", "Spare is low.", true, 0, "usb|Disk|5"}));
    ASSERT_EQ(service.takeNotifyCalls().size(), 1u);
    EXPECT_EQ(notifier.openNotices(), 1u);
    // Without the user: the bound ends the wait.
    EXPECT_FALSE(lingerForClicks(notifier, milliseconds(300)));
    EXPECT_TRUE(opened.empty());

    struct Click {
        NotificationService* service;
        unsigned id;
    } click{&service, notifier.lastId()};
    // The idle source fires only once the default main context is iterated, so the click and the
    // close reach the service while lingerForClicks is waiting; that wait is expected to end with
    // true.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Click*>(data);
            c->service->invoke(c->id, "default");
            c->service->close(c->id);
            return G_SOURCE_REMOVE;
        },
        &click);
    EXPECT_TRUE(lingerForClicks(notifier, seconds(30)));
    EXPECT_EQ(opened, std::vector<std::string>{"usb|Disk|5"});
    // After the close, no notice is left open.
    EXPECT_EQ(notifier.openNotices(), 0u);
}

// GNOME Shell's own notification service, as python3-dbusmock stands in for it: it records each
// AddNotification call.
class ShellNotifications {
  public:
    // Starts a dbusmock object under the name org.gtk.Notifications without a template, so its
    // AddNotification method has to be added through the mock interface.
    explicit ShellNotifications(GDBusConnection* bus) : bus_(bus) {
        const char* argv[] = {"/usr/bin/python3", "-m",       "dbusmock",
                              "--session",        kShellName, "/org/gtk/Notifications",
                              kShellName,         nullptr};
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
            return;
        }
        const auto deadline = steady_clock::now() + seconds(20);
        while (!ready_ && steady_clock::now() < deadline) {
            // Adding the method also serves as the readiness probe: the call fails until the mock
            // owns its name, and it is retried every 50 ms for up to 20 s.
            GVariant* r =
                mock("AddMethod",
                     g_variant_new("(sssss)", kShellName, "AddNotification", "ssa{sv}", "", ""),
                     nullptr);
            ready_ = r != nullptr;
            if (r != nullptr) g_variant_unref(r);
            if (!ready_) std::this_thread::sleep_for(milliseconds(50));
        }
    }
    // Unlike NotificationService, this class borrows the bus and does not unref it.
    ~ShellNotifications() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

    // The application id, the notification id, and the entries of its a{sv} properties that these
    // tests compare; missing entries stay empty.
    struct Added {
        std::string app, id, title, priority, defaultAction, target;
    };
    std::vector<Added> takeCalls() {
        std::vector<Added> added;
        GVariant* reply = mock("GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"));
        if (reply == nullptr) return added;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            guint64 when = 0;
            const char* method = nullptr;
            GVariant* args = nullptr;
            // Same record layout as for Notify calls; other methods, and calls with another
            // argument count, are skipped.
            g_variant_get_child(list, i, "(t&s@av)", &when, &method, &args);
            if (std::string(method) == "AddNotification" && g_variant_n_children(args) == 3) {
                Added a;
                GVariant* boxed[3];
                GVariant* value[3];
                for (gsize n = 0; n < 3; ++n) {
                    boxed[n] = g_variant_get_child_value(args, n);
                    value[n] = g_variant_get_variant(boxed[n]);
                }
                a.app = g_variant_get_string(value[0], nullptr);
                a.id = g_variant_get_string(value[1], nullptr);
                const char* text = nullptr;
                if (g_variant_lookup(value[2], "title", "&s", &text)) a.title = text;
                if (g_variant_lookup(value[2], "priority", "&s", &text)) a.priority = text;
                if (g_variant_lookup(value[2], "default-action", "&s", &text))
                    a.defaultAction = text;
                GVariant* target = nullptr;
                // The target is kept only when it is a string.
                if (g_variant_lookup(value[2], "default-action-target", "v", &target)) {
                    if (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING))
                        a.target = g_variant_get_string(target, nullptr);
                    g_variant_unref(target);
                }
                for (gsize n = 0; n < 3; ++n) {
                    g_variant_unref(value[n]);
                    g_variant_unref(boxed[n]);
                }
                added.push_back(std::move(a));
            }
            g_variant_unref(args);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        if (GVariant* cleared = mock("ClearCalls", nullptr, nullptr)) g_variant_unref(cleared);
        return added;
    }

  private:
    static constexpr const char* kShellName = "org.gtk.Notifications";
    GVariant* mock(const char* method, GVariant* args, const GVariantType* type) {
        return g_dbus_connection_call_sync(bus_, kShellName, "/org/gtk/Notifications",
                                           "org.freedesktop.DBus.Mock", method, args, type,
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    }
    GDBusConnection* bus_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Where the shell keeps notices itself, they go there: its click asks the window for the disk
// (the action and its target), so it works after the sender has ended; a newer notice of the
// disk takes the place of the older by its id.
TEST(WatchBus, TheShellsOwnServiceGetsTheNoticeWithTheWindowsActionOnTheDisk) {
    NotificationService service;
    REQUIRE_SERVICE(service);
    ShellNotifications shell(service.bus());
    if (!shell.ready()) GTEST_SKIP() << "python3-dbusmock could not stand in for the shell";
    DbusNotifier notifier(service.bus(), [](const std::string&) {});
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    const std::string key = "builtIn|Samsung SSD 980 PRO 1TB|1000204886016";
    struct Step {
        PageValues page;
        const char* title;
        const char* priority;
    };
    // Caution, then danger, on the same disk: both must reach the shell's service under the same
    // id, disk: followed by the key, and that shared id is how the newer notice replaces the
    // older.
    for (const Step& step :
         {Step{worn(), "Built-in SSD (1 TB · Built-in) needs attention", "normal"},
          Step{failing(), "Built-in SSD (1 TB · Built-in) is at risk", "urgent"}}) {
        SCOPED_TRACE(step.title);
        fixture.pages["/dev/nvme0"] = makePage(step.page);
        const CheckResult result = runCheck(machine, newSession(), &notifier, "en_US");
        ASSERT_EQ(result.notices.size(), 1u);
        EXPECT_TRUE(result.notices[0].sent);
        const auto added = shell.takeCalls();
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].app, "org.quenwick.Quenwick");
        EXPECT_EQ(added[0].id, "disk:" + key);
        EXPECT_EQ(added[0].title, step.title);
        EXPECT_EQ(added[0].priority, step.priority);
        EXPECT_EQ(added[0].defaultAction, "app.open-disk");
        EXPECT_EQ(added[0].target, key);
        // When the shell's service takes the notice, no Notify call may reach the freedesktop
        // service as well.
        EXPECT_TRUE(service.takeNotifyCalls().empty()) << "sent twice";
    }
}

TEST(WatchBusJapanese, AJapaneseSessionGetsJapaneseTexts) {
    // Skipped unless the session itself prefers Japanese, as ctest arranges for this test.
    if (L10n::preferredLanguage() != "ja") GTEST_SKIP() << "run in a Japanese session (ctest)";
    NotificationService service;
    REQUIRE_SERVICE(service);
    DbusNotifier notifier(service.bus(), [](const std::string&) {});
    TempDir dir;
    FixtureMachine fixture;
    fixture.pages["/dev/nvme0"] = makePage(failing());
    runCheck(fixture.machine(dir), newSession(), &notifier, "ja_JP");
    const auto calls = service.takeNotifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "内蔵 SSD（1 TB · 内蔵）：危険な状態です");
    EXPECT_EQ(calls[0].body,
              "消耗した部分を置き換えるための予備領域が少なくなっています。\n"
              "何よりも先に、今すぐデータをバックアップしてください。");
    // Danger still carries urgency 2, and the translated label is the second entry, after the
    // default action's id.
    EXPECT_EQ(calls[0].urgency, 2);
    EXPECT_EQ(calls[0].actions.at(1), "Quenwick を開く");
}

// In a Japanese session the system's reason in a message comes in Japanese UTF-8, never as the
// row of "?" glibc makes of it while the character type is "C", and the message names the path.
TEST(WatchBusJapanese, AProblemWithTheRecordIsNamedInJapanese) {
    if (L10n::preferredLanguage() != "ja") GTEST_SKIP() << "run in a Japanese session (ctest)";
    L10n::initialize();
    TempDir dir;
    FixtureMachine fixture;
    const Machine machine = fixture.machine(dir);
    // A directory where the record file should be makes the record impossible to write, so the
    // check reports one problem carrying the system's text for EISDIR.
    std::filesystem::create_directories(machine.notified->file);
    fixture.pages["/dev/nvme0"] = makePage(worn());
    RecordingNotifier notifier;
    const CheckResult result = runCheck(machine, newSession(), &notifier, "ja_JP");
    ASSERT_EQ(result.notifiedProblems.size(), 1u);
    const std::string& problem = result.notifiedProblems[0];
    EXPECT_NE(problem.find(machine.notified->file.string()), std::string::npos) << problem;
    EXPECT_EQ(problem.find("??"), std::string::npos) << problem;
    // strerror gives the reason text for EISDIR in the current locale; the problem must contain it
    // whole, inside full-width parentheses.
    const std::string reason = std::strerror(EISDIR);
    EXPECT_NE(problem.find("（" + reason + "）"), std::string::npos) << problem;
    // Japanese system messages exist only when glibc's catalogue is installed; only then can the
    // reason be required to differ from the English text and to begin with a non-ASCII byte.
    if (::access("/usr/share/locale/ja/LC_MESSAGES/libc.mo", R_OK) == 0) {
        EXPECT_NE(reason, "Is a directory");
        EXPECT_GT(static_cast<unsigned char>(reason.front()), 0x7Fu) << reason;
    }
}

}  // namespace
}  // namespace quenwick::Watch
