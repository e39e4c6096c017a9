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

}  // namespace

DbusNotifier::DbusNotifier(GDBusConnection* bus, std::function<void()> openWindow)
    : bus_(bus), openWindow_(std::move(openWindow)) {
    // Any program on the bus can send a signal that looks like the service's, even to us alone;
    // only the service's own are listened to.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        reinterpret_cast<GDBusSignalCallback>(&DbusNotifier::onSignal), this, nullptr);
}

DbusNotifier::~DbusNotifier() {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

std::optional<std::uint32_t> DbusNotifier::notify(const Notice& notice) {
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
    ours_.insert(id);
    lastId_ = id;
    serviceOwner_ = nameOwner(bus_, kService);
    lastError_.clear();
    return id;
}

void DbusNotifier::onSignal(GDBusConnection*, const char* sender, const char*, const char*,
                            const char* name, GVariant* parameters, void* data) {
    auto* self = static_cast<DbusNotifier*>(data);
    // Only the connection that owns the service's name, and so our notifications' ids, speaks
    // for them: not a program that sends a look-alike signal from a connection of its own.
    if (sender == nullptr || self->serviceOwner_.empty() || self->serviceOwner_ != sender) return;
    const std::string signal = name;
    if (signal == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        unsigned id = 0;
        const char* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        // Other programs' notifications share the service; only ours open the window.
        if (self->ours_.count(id) == 0) return;
        const std::string action = key;
        if ((action == kOpenAction || action == kDefaultAction) && self->openWindow_)
            self->openWindow_();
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
