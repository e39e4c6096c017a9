// GIO rather than the GUI toolkit's opener: GIO reads the same mimeapps.list and desktop entries
// in-process and reports whether a handler really launched, whereas the toolkit answers true
// as soon as it has started xdg-open, even when no mail program is set up.
#include "platform/url_opener.h"

#include <gio/gio.h>

#include <string_view>

namespace quenwick::platform {

namespace {

constexpr std::string_view desktopEntryScheme = "desktop-entry:";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Consumes the error, if any, and answers whether the call succeeded.
bool succeeded(gboolean result, GError* error) {
    if (error) g_error_free(error);
    return result != FALSE;
}

// The installed application whose desktop-file id is `id`, or null. Looked up among all
// registered applications (hidden ones included), so the gio-2.0 interface suffices.
GAppInfo* installedApp(const std::string& id) {
    GList* all = g_app_info_get_all();
    GAppInfo* found = nullptr;
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        const char* itemId = g_app_info_get_id(info);
        if (!found && itemId && id == itemId) found = G_APP_INFO(g_object_ref(info));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

bool launchDesktopEntry(const std::string& name) {
    if (name.empty()) return false;
    GAppInfo* app = installedApp(name + ".desktop");
    if (!app) return false;
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(app, nullptr, nullptr, &error);
    g_object_unref(app);
    return succeeded(launched, error);
}

bool hasMailHandler() {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

}  // namespace

bool openURL(const std::string& uri) {
    if (uri.empty()) return false;
    if (startsWithIgnoringCase(uri, desktopEntryScheme)) {
        return launchDesktopEntry(uri.substr(desktopEntryScheme.size()));
    }
    // Without a mail program the desktop may still "open" the link through a fallback that
    // then fails where nobody sees it; asking for the handler first keeps the answer honest.
    if (startsWithIgnoringCase(uri, "mailto:") && !hasMailHandler()) return false;
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    return succeeded(launched, error);
}

}  // namespace quenwick::platform
