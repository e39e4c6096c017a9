#include "watch/dbus_notifier.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/base/build_info.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action key "default" is what a click on the notification itself sends; "open" is what
// notices of earlier versions, still on the screen, may send.
constexpr const char* kOpenAction = "open";
constexpr const char* kDefaultAction = "default";
// A notification service that does not answer within this time is not going to.
constexpr int kCallTimeoutMs = 10000;

// The unique name (":1.42") of the connection that owns `name` now; empty when none does.
std::string nameOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, nullptr);
    if (reply == nullptr) return {};
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
}

std::string desktopEntryName() {
    return std::string(build::appId) + ".desktop";
}

// Long enough for the bus to start the window and the window to answer.
constexpr int kActivateTimeoutMs = 25000;
// Window activations asked for and not answered yet (on the main loop's thread only).
int pendingActivations = 0;

void onActivated(GObject* bus, GAsyncResult* result, gpointer) {
    --pendingActivations;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    // No service file for the window (a build tree, a prefix the bus does not read), or the bus
    // could not start it: start it as a program, on its first disk.
    std::fprintf(stderr, "quenwick: %s\n",
                 L10n::text("watch.error.activateWindow", {error != nullptr ? error->message : "?"})
                     .c_str());
    g_clear_error(&error);
    openWindowByDesktopEntry();
}

}  // namespace

std::string windowBusName() {
    return build::appId;
}

std::string windowObjectPath() {
    std::string path = "/" + windowBusName();
    for (char& c : path)
        if (c == '.') c = '/';
    return path;
}

void activateWindow(GDBusConnection* bus, const std::string& key) {
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", g_variant_new_string(key.c_str()));
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    ++pendingActivations;
    g_dbus_connection_call(
        bus, windowBusName().c_str(), windowObjectPath().c_str(), "org.freedesktop.Application",
        "ActivateAction", g_variant_new("(sava{sv})", kOpenDiskAction, &parameter, &platformData),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kActivateTimeoutMs, nullptr, &onActivated, nullptr);
}

bool lingerForClicks(const DbusNotifier& notifier, std::chrono::milliseconds limit) {
    const auto settled = [&notifier] {
        return notifier.openNotices() == 0 && pendingActivations == 0;
    };
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    // The service's signals and the activation's answer arrive in the default main context.
    while (!settled() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return settled();
}

DbusNotifier::DbusNotifier(GDBusConnection* bus, OpenWindow openWindow, EarlierNotice earlier)
    : bus_(bus), openWindow_(std::move(openWindow)), earlier_(std::move(earlier)) {
    // Any program on the bus can send a signal that looks like the service's, even to us alone;
    // only the service's own are listened to.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        reinterpret_cast<GDBusSignalCallback>(&DbusNotifier::onSignal), this, nullptr);
}

DbusNotifier::~DbusNotifier() {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

// The id of a disk's notice with org.gtk.Notifications: the one before of the same disk is
// replaced.
static std::string shellNoticeId(const Notice& notice) {
    return "disk:" + notice.key;
}

std::optional<std::uint32_t> DbusNotifier::notifyShell(const Notice& notice) {
    if (shellRefused_) return std::nullopt;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&fields, "{sv}", "title", g_variant_new_string(notice.summary.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(notice.body.c_str()));
    g_variant_builder_add(&fields, "{sv}", "priority",
                          g_variant_new_string(notice.critical ? "urgent" : "normal"));
    // "app." actions are the application's own: the shell calls ActivateAction on its bus name,
    // which starts the window when none runs.
    const std::string action = std::string("app.") + kOpenDiskAction;
    g_variant_builder_add(&fields, "{sv}", "default-action", g_variant_new_string(action.c_str()));
    g_variant_builder_add(&fields, "{sv}", "default-action-target",
                          g_variant_new_variant(g_variant_new_string(notice.key.c_str())));
    GError* error = nullptr;
    // Never started for this: a desktop without it has no such service.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.gtk.Notifications", "/org/gtk/Notifications", "org.gtk.Notifications",
        "AddNotification",
        g_variant_new("(ssa{sv})", build::appId, shellNoticeId(notice).c_str(), &fields), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        // Not offered, or the application is not installed where the shell looks (a build
        // tree): the other service it is, for the rest of this run.
        shellRefused_ = true;
        g_clear_error(&error);
        return std::nullopt;
    }
    g_variant_unref(reply);
    lastByShell_ = true;
    lastId_ = 0;
    lastError_.clear();
    return 0u;
}

std::optional<std::uint32_t> DbusNotifier::notify(const Notice& notice) {
    if (const auto sent = notifyShell(notice)) return sent;
    lastByShell_ = false;
    const std::string open = L10n::text("watch.action.open");
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // One action: a click on the notice, or its one button where the service draws one. Two keys
    // with one label put the same line twice in the menus of services that list them.
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", open.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Urgency: 1 normal, 2 critical (critical notices stay until the user dismisses them).
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(notice.critical ? 2 : 1));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(build::appId));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kService, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", "Quenwick", notice.replaces, build::appId,
                      notice.summary.c_str(), notice.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        lastError_ = error != nullptr ? error->message : "no answer";
        g_clear_error(&error);
        return std::nullopt;
    }
    unsigned id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    ours_[id] = notice.key;
    lastId_ = id;
    serviceOwner_ = nameOwner(bus_, kService);
    lastError_.clear();
    return id;
}

std::string DbusNotifier::lastService() const {
    if (serviceOwner_.empty() || lastByShell_) return {};
    const char* bus = g_dbus_connection_get_guid(bus_);
    return std::string(bus != nullptr ? bus : "") + "/" + serviceOwner_;
}

void DbusNotifier::onSignal(GDBusConnection*, const char* sender, const char*, const char*,
                            const char* name, GVariant* parameters, void* data) {
    auto* self = static_cast<DbusNotifier*>(data);
    // Only the connection that owns the service's name, and so our notifications' ids, speaks
    // for them: not a program that sends a look-alike signal from a connection of its own.
    if (sender == nullptr) return;
    if (self->serviceOwner_ != sender) {
        // Nothing sent yet (a watcher that restarted still knows the notices a `--once` run or
        // its former self left on the screen), or the service restarted: the name's owner now
        // decides, and the ids the service before it gave are no longer ours.
        const std::string owner = nameOwner(self->bus_, kService);
        if (owner.empty() || owner != sender) return;
        self->serviceOwner_ = owner;
        self->ours_.clear();
    }
    const std::string signal = name;
    if (signal == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        unsigned id = 0;
        const char* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        const std::string action = key;
        if (action != kOpenAction && action != kDefaultAction) return;
        // Other programs' notifications share the service; only ours open the window. Ids the
        // service counts afresh when it restarts are ours only while that very service runs.
        std::optional<std::string> disk;
        if (const auto found = self->ours_.find(id); found != self->ours_.end())
            disk = found->second;
        else if (self->earlier_)
            disk = self->earlier_(id, self->lastService());
        if (disk && self->openWindow_) self->openWindow_(*disk);
    } else if (signal == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        unsigned id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        self->ours_.erase(id);
    }
}

void openWindowByDesktopEntry() {
    GDesktopAppInfo* entry = g_desktop_app_info_new(desktopEntryName().c_str());
    if (entry != nullptr) {
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(entry), nullptr, nullptr, &error);
        if (!launched) {
            std::fprintf(
                stderr, "quenwick: %s\n",
                L10n::text("watch.error.openWindow", {error != nullptr ? error->message : "?"})
                    .c_str());
        }
        g_clear_error(&error);
        g_object_unref(entry);
        if (launched) return;
    }
    // Not installed (a build tree): this very program opens the window when given no argument.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const gchar* argv[] = {exe.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                       nullptr, nullptr, &error)) {
        std::fprintf(stderr, "quenwick: %s\n",
                     L10n::text("watch.error.openWindow", {error->message}).c_str());
        g_clear_error(&error);
    }
}

}  // namespace quenwick::Watch
