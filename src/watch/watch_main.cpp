#include "watch/watch_main.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/dev_hooks.h"
#include "core/text/l10n.h"
#include "platform/system_scan.h"
#include "watch/check_runner.h"
#include "watch/dbus_notifier.h"
#include "watch/notice_relay.h"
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

std::string whyNotSent(const DbusNotifier* notifier) {
    return notifier != nullptr ? notifier->lastError() : std::string();
}

// One check, with every outcome put into words: notices on stdout, failures on stderr (the
// session journal keeps both). `whyNot` says why the notifier failed to send a notice. False
// when a notice it owed could not be sent.
bool checkOnce(const Machine& machine, Notifier* notifier,
               const std::function<std::string()>& whyNot) {
    const CheckResult result = runCheck(machine, newSession(), notifier, L10n::currentLocale());
    if (!result.anyRead) say(stdout, L10n::text("watch.out.nothingRead"));
    for (const auto& told : result.notices) {
        // The summary and the finding: what the notification says, on one line.
        const std::string finding = told.notice.body.substr(0, told.notice.body.find('\n'));
        say(stdout, L10n::text(told.sent ? "watch.out.notified" : "watch.out.wouldNotify",
                               {told.notice.summary + " \u2014 " + finding}));
        // Without a reason there was no service to ask (the watcher has no bus and said so).
        if (const std::string reason = !told.sent && whyNot ? whyNot() : ""; !reason.empty())
            say(stderr, "quenwick: " + L10n::text("watch.error.noService", {reason}));
    }
    if (result.anyRead && result.notices.empty()) say(stdout, L10n::text("watch.out.nothingNew"));
    if (result.noHistoryLocation)
        say(stderr, "quenwick: " + L10n::text("watch.error.noHistoryLocation"));
    if (result.historyError)
        say(stderr,
            "quenwick: " + L10n::text("watch.error.history", {result.historyError->message()}));
    for (const auto& problem : result.notifiedProblems) say(stderr, "quenwick: " + problem);
    if (result.notifiedError)
        say(stderr,
            "quenwick: " + L10n::text("watch.error.notifiedSave",
                                      {result.notifiedFile, result.notifiedError->message()}));
    return result.allSent();
}

// The check's own process: started by the watcher with its end of the relay as this descriptor.
constexpr int kRelayFd = 3;

int runCheckChild() {
    L10n::initialize();
    std::optional<RelayNotifier> relay;
    // Started by hand, without the watcher's socket, the check notifies nobody.
    if (adoptRelay(kRelayFd)) relay.emplace(kRelayFd);
    checkOnce(systemMachine(), relay ? &*relay : nullptr,
              [&relay] { return relay ? relay->lastError() : std::string(); });
    return 0;
}

// How often, and for how long, the watcher asks for the session bus when it is not there at
// start (a desktop that starts its autostart entries before its bus is all there).
constexpr int kBusAttempts = 24;
// How long `--once` stays for clicks on the notices it sent.
constexpr std::chrono::minutes kOnceLinger{10};
constexpr guint kBusRetrySeconds = 5;

struct Loop {
    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    // Every way out of run(), the early ones included, gives the loop back.
    ~Loop() {
        runner.reset();
        dbus.reset();
        if (bus != nullptr) {
            g_signal_handlers_disconnect_by_data(bus, this);
            g_object_unref(bus);
        }
        if (loop != nullptr) g_main_loop_unref(loop);
    }

    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    std::optional<DbusNotifier> dbus;
    DbusNotifier* notifier = nullptr;
    int busAttempts = 0;
    std::string busError;
    bool busLost = false;  // the bus went away under the running watcher
    Schedule schedule;
    std::optional<std::chrono::seconds> lastCheck;
    std::optional<CheckRunner> runner;
};

void onBusClosed(GDBusConnection*, gboolean, GError* error, gpointer data) {
    auto* l = static_cast<Loop*>(data);
    // The session is over, or its bus died: either way no notice can reach anyone any more.
    say(stderr, "quenwick: " +
                    L10n::text("watch.error.busClosed", {error != nullptr ? error->message : "?"}));
    l->busLost = true;
    g_main_loop_quit(l->loop);
}

// One attempt at the session bus; on success the notifier is set up.
bool connectBus(Loop* l) {
    ++l->busAttempts;
    GError* error = nullptr;
    l->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (l->bus == nullptr) {
        l->busError = error != nullptr ? error->message : "?";
        g_clear_error(&error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(l->bus, FALSE);
    GDBusConnection* bus = l->bus;
    // Notices a `--once` run or this watcher before a restart left on the screen are found in
    // the record of notified disks, by their id and the service that gave it.
    l->dbus.emplace(
        bus, [bus](const std::string& key) { activateWindow(bus, key); },
        [](std::uint32_t id, const std::string& service) -> std::optional<std::string> {
            const auto store = NotifiedStore::defaultStore(processEnvironment);
            return store ? store->diskOfNotice(id, service) : std::nullopt;
        });
    l->notifier = &*l->dbus;
    if (l->loop != nullptr) g_signal_connect(l->bus, "closed", G_CALLBACK(onBusClosed), l);
    return true;
}

gboolean onBusRetry(gpointer data) {
    auto* l = static_cast<Loop*>(data);
    if (connectBus(l)) return G_SOURCE_REMOVE;
    if (l->busAttempts < kBusAttempts) return G_SOURCE_CONTINUE;
    // Checks go on and record the history; their notices wait for a watcher with a bus.
    say(stderr, "quenwick: " + L10n::text("watch.error.noBus", {l->busError}));
    return G_SOURCE_REMOVE;
}

// Starts one check in a process of its own, none while the last one still runs within its
// limit. When no process can be started, the check runs here instead.
void startCheck(Loop* l) {
    if (l->runner->running()) return;
    l->lastCheck = bootTime();
    std::string why;
    if (l->runner->start(&why) != CheckRunner::Start::failed) return;
    say(stderr, "quenwick: " + L10n::text("watch.error.check", {why}));
    checkOnce(systemMachine(), l->notifier, [l] { return whyNotSent(l->notifier); });
}

gboolean onTick(gpointer data) {
    auto* l = static_cast<Loop*>(data);
    const auto now = bootTime();
    if (!l->lastCheck || now - *l->lastCheck >= l->schedule.interval) startCheck(l);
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
    // Before the loop runs (a signal that came with the lock) nothing is set up to check yet.
    if (!g_main_loop_is_running(l->loop)) return G_SOURCE_CONTINUE;
    startCheck(l);
    return G_SOURCE_CONTINUE;
}

gboolean onQuitSignal(gpointer data) {
    g_main_loop_quit(static_cast<Loop*>(data)->loop);
    return G_SOURCE_CONTINUE;
}

bool hasArgument(int argc, const char* const* argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

}  // namespace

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
    if (hasArgument(argc, argv, checkChildFlag)) return runCheckChild();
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

    if (once) {
        if (!connectBus(&l))
            say(stderr, "quenwick: " + L10n::text("watch.error.noBus", {l.busError}));
        const bool allSent =
            checkOnce(systemMachine(), l.notifier, [&l] { return whyNotSent(l.notifier); });
        // A click on a notice reaches only its sender with most services: stay for the clicks
        // while a notice just sent is on the screen, within a bound, so a timer that runs this
        // is not held for long.
        if (l.dbus && l.dbus->openNotices() > 0) lingerForClicks(*l.dbus, kOnceLinger);
        if (l.bus != nullptr) g_dbus_connection_flush_sync(l.bus, nullptr, nullptr);
        // A notice owed and not delivered is a failure the caller's timer should see.
        return allSent ? 0 : 1;
    }

    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    l.runner.emplace(
        std::vector<std::string>{ec ? std::string() : exe.string(), watchFlag, checkChildFlag},
        l.schedule.checkLimit,
        [&l](int fd) {
            return serveOneNotice(fd, l.notifier, [&l] { return whyNotSent(l.notifier); });
        },
        [](const std::string& line) { say(stderr, "quenwick: " + line); });
    if (!connectBus(&l)) g_timeout_add_seconds(kBusRetrySeconds, onBusRetry, &l);
    g_timeout_add_seconds(static_cast<guint>(l.schedule.firstCheck.count()), onFirstCheck, &l);
    g_main_loop_run(l.loop);
    return l.busLost ? 1 : 0;
}

}  // namespace quenwick::Watch
