#include "watch/watch_main.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dev_hooks.h"
#include "core/l10n.h"
#include "platform/system_scan.h"
#include "watch/dbus_notifier.h"
#include "watch/polkit_check.h"
#include "watch/watch_lock.h"

namespace quenwick::Watch {

namespace {

// How often the loop looks at the clock. The interval is measured on the boot-time clock, which
// keeps counting while the computer sleeps: a monotonic timer of 12 hours on a laptop that
// sleeps most of the day would check every few days.
constexpr guint kTickSeconds = 300;

void say(FILE* stream, const std::string& line) {
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
}

std::chrono::seconds bootTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec);
}

// One check, with every outcome put into words: notices on stdout, failures on stderr (the
// session journal keeps both).
void checkOnce(const Machine& machine, DbusNotifier* notifier) {
    const CheckResult result = runCheck(machine, newSession(), notifier, L10n::currentLocale());
    if (!result.anyRead) say(stdout, L10n::text("watch.out.nothingRead"));
    for (const auto& told : result.notices) {
        // The summary and the finding: what the notification says, on one line.
        const std::string finding = told.notice.body.substr(0, told.notice.body.find('\n'));
        say(stdout, L10n::text(told.sent ? "watch.out.notified" : "watch.out.wouldNotify",
                               {told.notice.summary + " \u2014 " + finding}));
        if (!told.sent && notifier != nullptr)
            say(stderr,
                "quenwick: " + L10n::text("watch.error.noService", {notifier->lastError()}));
    }
    if (result.anyRead && result.notices.empty()) say(stdout, L10n::text("watch.out.nothingNew"));
    if (result.noHistoryLocation)
        say(stderr, "quenwick: " + L10n::text("watch.error.noHistoryLocation"));
    if (result.historyError)
        say(stderr,
            "quenwick: " + L10n::text("watch.error.history", {result.historyError->message()}));
    if (result.notifiedError)
        say(stderr,
            "quenwick: " + L10n::text("watch.error.notified", {result.notifiedError->message()}));
}

struct Loop {
    GMainLoop* loop = nullptr;
    const Machine* machine = nullptr;
    DbusNotifier* notifier = nullptr;
    Schedule schedule;
    std::optional<std::chrono::seconds> lastCheck;
};

gboolean onTick(gpointer data) {
    auto* l = static_cast<Loop*>(data);
    const auto now = bootTime();
    if (!l->lastCheck || now - *l->lastCheck >= l->schedule.interval) {
        l->lastCheck = now;
        checkOnce(*l->machine, l->notifier);
    }
    return G_SOURCE_CONTINUE;
}

gboolean onFirstCheck(gpointer data) {
    onTick(data);
    g_timeout_add_seconds(kTickSeconds, onTick, data);
    return G_SOURCE_REMOVE;
}

// SIGUSR1: check now (for people who want to see it work, and for measuring the idle watcher).
gboolean onCheckNow(gpointer data) {
    auto* l = static_cast<Loop*>(data);
    if (l->machine == nullptr) return G_SOURCE_CONTINUE;
    l->lastCheck = bootTime();
    checkOnce(*l->machine, l->notifier);
    return G_SOURCE_CONTINUE;
}

gboolean onQuitSignal(gpointer data) {
    g_main_loop_quit(static_cast<Loop*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

void onBusClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    // The session is over: a watcher outliving it would only write to a journal nobody reads.
    g_main_loop_quit(static_cast<Loop*>(data)->loop);
}

bool hasArgument(int argc, const char* const* argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

}  // namespace

bool requested(int argc, const char* const* argv) {
    return hasArgument(argc, argv, watchFlag);
}

Machine systemMachine() {
    Machine machine;
    machine.scan = [](std::map<std::string, std::string>* sources) {
        return platform::scanSystem(sources);
    };
    machine.isRoot = ::geteuid() == 0;
    machine.helperAllowed = helperAllowedWithoutPrompt;
    machine.helperCommand = [] { return platform::defaultHelperCommand(); };
    machine.history = historyStore();
    machine.notified = NotifiedStore::defaultStore(processEnvironment);
    machine.now = [] { return std::chrono::system_clock::now(); };
    return machine;
}

int run(int argc, const char* const* argv) {
    L10n::initialize();
    const bool once = hasArgument(argc, argv, onceFlag);

    // The handlers come before the lock names this process, so that a SIGTERM from the window or
    // a SIGUSR1 sent as soon as the lock shows the pid never meets the default action.
    Loop l;
    if (!once) {
        l.loop = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGTERM, onQuitSignal, &l);
        g_unix_signal_add(SIGINT, onQuitSignal, &l);
        g_unix_signal_add(SIGUSR1, onCheckNow, &l);
    }

    // One watcher per session; `--once` is for people's own timers and runs beside it.
    std::optional<WatchLock> lock;
    if (!once) {
        if (const auto path = lockPath(processEnvironment)) {
            lock.emplace(WatchLock::acquire(*path));
            if (lock->result() == WatchLock::Result::heldByAnother) return 0;
            if (lock->result() == WatchLock::Result::failed)
                say(stderr,
                    "quenwick: " + L10n::text("watch.error.lock",
                                              {path->string(), std::strerror(lock->error())}));
        } else {
            say(stderr, "quenwick: " + L10n::text("watch.error.noRuntimeDir"));
        }
    }

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        say(stderr, "quenwick: " +
                        L10n::text("watch.error.noBus", {error != nullptr ? error->message : "?"}));
        g_clear_error(&error);
    } else {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    }
    std::optional<DbusNotifier> notifier;
    if (bus != nullptr) notifier.emplace(bus, openWindowByDesktopEntry);

    const Machine machine = systemMachine();
    if (once) {
        checkOnce(machine, notifier ? &*notifier : nullptr);
        notifier.reset();
        if (bus != nullptr) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        return 0;
    }

    l.machine = &machine;
    l.notifier = notifier ? &*notifier : nullptr;
    g_timeout_add_seconds(static_cast<guint>(l.schedule.firstCheck.count()), onFirstCheck, &l);
    if (bus != nullptr) g_signal_connect(bus, "closed", G_CALLBACK(onBusClosed), &l);
    g_main_loop_run(l.loop);
    g_main_loop_unref(l.loop);
    notifier.reset();
    if (bus != nullptr) g_object_unref(bus);
    return 0;
}

}  // namespace quenwick::Watch
