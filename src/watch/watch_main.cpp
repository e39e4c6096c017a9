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
// session journal keeps both). `whyNot` says why the notifier failed to send a notice.
void checkOnce(const Machine& machine, Notifier* notifier,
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
    if (result.notifiedError)
        say(stderr,
            "quenwick: " + L10n::text("watch.error.notified", {result.notifiedError->message()}));
}

// The check's own process: started by the watcher with its end of the relay as this descriptor.
constexpr int kRelayFd = 3;

int runCheckChild() {
    L10n::initialize();
    struct stat st {};
    std::optional<RelayNotifier> relay;
    // Started by hand, without the watcher's socket, the check notifies nobody.
    if (::fstat(kRelayFd, &st) == 0 && S_ISSOCK(st.st_mode)) relay.emplace(kRelayFd);
    checkOnce(systemMachine(), relay ? &*relay : nullptr,
              [&relay] { return relay ? relay->lastError() : std::string(); });
    return 0;
}

struct Loop {
    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    // Every way out of run(), the early ones included, gives the loop back.
    ~Loop() {
        if (loop != nullptr) g_main_loop_unref(loop);
    }

    GMainLoop* loop = nullptr;
    DbusNotifier* notifier = nullptr;
    Schedule schedule;
    std::optional<std::chrono::seconds> lastCheck;
    bool checking = false;  // a check's process is running
    int relayFd = -1;       // the watcher's end of that check's relay
    guint relaySource = 0;
};

void closeRelay(Loop* l) {
    if (l->relaySource != 0) g_source_remove(l->relaySource);
    if (l->relayFd >= 0) ::close(l->relayFd);
    l->relaySource = 0;
    l->relayFd = -1;
}

gboolean onRelay(gint fd, GIOCondition, gpointer data) {
    auto* l = static_cast<Loop*>(data);
    const bool more = serveOneNotice(fd, l->notifier, [l] { return whyNotSent(l->notifier); });
    if (more) return G_SOURCE_CONTINUE;
    l->relaySource = 0;  // removed by the G_SOURCE_REMOVE below
    closeRelay(l);
    return G_SOURCE_REMOVE;
}

void onCheckEnded(GPid pid, gint status, gpointer data) {
    auto* l = static_cast<Loop*>(data);
    g_spawn_close_pid(pid);
    l->checking = false;
    GError* error = nullptr;
    if (!g_spawn_check_wait_status(status, &error)) {
        say(stderr, "quenwick: " + L10n::text("watch.error.check", {error->message}));
        g_clear_error(&error);
    }
}

// Starts one check in a process of its own (see notice_relay.h for why); none while the last
// one still runs. When no process can be started, the check runs here instead.
void startCheck(Loop* l) {
    if (l->checking) return;
    l->lastCheck = bootTime();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    int fds[2] = {-1, -1};
    GError* error = nullptr;
    GPid pid = 0;
    bool started = false;
    if (!ec && ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
        const gchar* argv[] = {exe.c_str(), watchFlag, checkChildFlag, nullptr};
        const gint source[] = {fds[1]};
        const gint target[] = {kRelayFd};
        started = g_spawn_async_with_pipes_and_fds(
            nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, -1, -1, -1, source,
            target, 1, &pid, nullptr, nullptr, nullptr, &error);
        ::close(fds[1]);
    }
    if (!started) {
        say(stderr,
            "quenwick: " + L10n::text("watch.error.check", {error != nullptr ? error->message
                                                            : ec             ? ec.message()
                                                                 : std::strerror(errno)}));
        g_clear_error(&error);
        if (fds[0] >= 0) ::close(fds[0]);
        checkOnce(systemMachine(), l->notifier, [l] { return whyNotSent(l->notifier); });
        return;
    }
    l->checking = true;
    closeRelay(l);  // the last check's, should its end not have been seen yet
    l->relayFd = fds[0];
    l->relaySource =
        g_unix_fd_add(l->relayFd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onRelay, l);
    g_child_watch_add(pid, onCheckEnded, l);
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

    if (once) {
        checkOnce(systemMachine(), notifier ? &*notifier : nullptr,
                  [&notifier] { return whyNotSent(notifier ? &*notifier : nullptr); });
        notifier.reset();
        if (bus != nullptr) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        return 0;
    }

    l.notifier = notifier ? &*notifier : nullptr;
    g_timeout_add_seconds(static_cast<guint>(l.schedule.firstCheck.count()), onFirstCheck, &l);
    if (bus != nullptr) g_signal_connect(bus, "closed", G_CALLBACK(onBusClosed), &l);
    g_main_loop_run(l.loop);
    // A check still running finishes on its own; what it could not tell is told next time.
    closeRelay(&l);
    notifier.reset();
    if (bus != nullptr) g_object_unref(bus);
    return 0;
}

}  // namespace quenwick::Watch
