/*
 * Runs each check as a child process joined to the watcher by a SOCK_SEQPACKET socket pair whose
 * far end becomes descriptor 3 in the child. start() hangs three main-loop sources on one Child
 * record (relay readiness, child exit, time limit), and current_ owns that record while the check
 * counts as running. onTimeout kills the child and moves its record to stopped_, so a new check
 * may start at once; onEnded reaps either kind and drops its record. forget() removes whatever
 * sources remain, so no callback later reaches a freed record.
 */
#include "watch/check_runner.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

namespace {
// Where the check finds its end of the relay.
constexpr int kRelayFd = 3;
}  // namespace

struct CheckRunner::Handlers {
    static gboolean onRelay(gint fd, GIOCondition, gpointer data);
    static gboolean onTimeout(gpointer data);
    static void onEnded(GPid pid, gint status, gpointer data);
};

// Zero ids and a -1 descriptor mean "nothing registered"; closeRelay and forget rely on that to
// remove each source and close each descriptor at most once.
struct CheckRunner::Child {
    CheckRunner* owner = nullptr;
    GPid pid = 0;
    guint watch = 0;
    guint timeout = 0;
    int relayFd = -1;
    guint relaySource = 0;
};

CheckRunner::CheckRunner(std::vector<std::string> argv, std::chrono::milliseconds limit,
                         std::function<bool(int)> serve,
                         std::function<void(const std::string&)> say)
    : argv_(std::move(argv)), limit_(limit), serve_(std::move(serve)), say_(std::move(say)) {}

CheckRunner::~CheckRunner() {
    if (current_) forget(*current_);
    for (auto& child : stopped_) forget(*child);
}

void CheckRunner::forget(Child& child) {
    closeRelay(child);
    if (child.timeout != 0) g_source_remove(child.timeout);
    if (child.watch != 0) g_source_remove(child.watch);
    child.timeout = child.watch = 0;
}

void CheckRunner::closeRelay(Child& child) {
    if (child.relaySource != 0) g_source_remove(child.relaySource);
    if (child.relayFd >= 0) ::close(child.relayFd);
    child.relaySource = 0;
    child.relayFd = -1;
}

CheckRunner::Start CheckRunner::start(std::string* why) {
    if (current_) return Start::busy;
    int fds[2] = {-1, -1};
    // CLOEXEC keeps the watcher's end out of the child; the spawn's source/target mapping gives
    // the child its own copy of fds[1] at descriptor 3.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return Start::failed;
    }
    std::vector<const gchar*> argv;
    for (const auto& arg : argv_) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const gint source[] = {fds[1]};
    const gint target[] = {kRelayFd};
    auto child = std::make_unique<Child>();
    child->owner = this;
    GError* error = nullptr;
    const bool started = g_spawn_async_with_pipes_and_fds(
        nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, -1,
        -1, -1, source, target, 1, &child->pid, nullptr, nullptr, nullptr, &error);
    ::close(fds[1]);
    if (!started) {
        if (why != nullptr) *why = error != nullptr ? error->message : "?";
        g_clear_error(&error);
        ::close(fds[0]);
        return Start::failed;
    }
    child->relayFd = fds[0];
    child->relaySource = g_unix_fd_add(child->relayFd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       &Handlers::onRelay, child.get());
    // Needs G_SPAWN_DO_NOT_REAP_CHILD above; otherwise GLib reaps the pid itself and this watch
    // has nothing to wait for.
    child->watch = g_child_watch_add(child->pid, &Handlers::onEnded, child.get());
    child->timeout =
        g_timeout_add(static_cast<guint>(limit_.count()), &Handlers::onTimeout, child.get());
    current_ = std::move(child);
    return Start::started;
}

gboolean CheckRunner::Handlers::onRelay(gint fd, GIOCondition, gpointer data) {
    auto* child = static_cast<Child*>(data);
    // No serve function, or one that returns false, ends only the relay; the child's exit and its
    // time limit stay watched.
    if (child->owner->serve_ && child->owner->serve_(fd)) return G_SOURCE_CONTINUE;
    child->relaySource = 0;  // removed by the G_SOURCE_REMOVE below
    ::close(child->relayFd);
    child->relayFd = -1;
    return G_SOURCE_REMOVE;
}

gboolean CheckRunner::Handlers::onTimeout(gpointer data) {
    auto* child = static_cast<Child*>(data);
    CheckRunner* self = child->owner;
    child->timeout = 0;  // removed by the G_SOURCE_REMOVE below
    ::kill(child->pid, SIGKILL);
    self->closeRelay(*child);
    // Example: a limit of 90000 ms is shown as 1.5 minutes.
    const double minutes = static_cast<double>(self->limit_.count()) / 60000.0;
    self->say_(L10n::text("watch.error.checkTimeout",
                          {Presentation::duration(minutes, L10n::currentLocale())}));
    // Reaped whenever the kernel lets it go; the next check need not wait for that.
    self->stopped_.push_back(std::move(self->current_));
    return G_SOURCE_REMOVE;
}

void CheckRunner::Handlers::onEnded(GPid pid, gint status, gpointer data) {
    auto* child = static_cast<Child*>(data);
    CheckRunner* self = child->owner;
    g_spawn_close_pid(pid);
    child->watch = 0;  // a child watch removes itself once it has fired
    // A record found in stopped_ instead was killed by onTimeout, which already told the user; its
    // exit status is not reported.
    if (self->current_.get() == child) {
        GError* error = nullptr;
        if (!g_spawn_check_wait_status(status, &error)) {
            self->say_(L10n::text("watch.error.check", {error->message}));
            g_clear_error(&error);
        }
        // Removes the pending timeout and relay source before the record is freed, so neither
        // fires on a dangling pointer.
        self->forget(*child);
        self->current_.reset();
        return;
    }
    // One killed for its time: said when it was stopped.
    for (auto it = self->stopped_.begin(); it != self->stopped_.end(); ++it) {
        if (it->get() == child) {
            self->forget(*child);
            self->stopped_.erase(it);
            return;
        }
    }
}

}  // namespace quenwick::Watch
