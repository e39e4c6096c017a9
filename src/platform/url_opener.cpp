// GIO rather than the GUI toolkit's opener: GIO reads the same mimeapps.list and desktop entries
// in-process and reports whether a handler really launched, whereas the toolkit answers true
// as soon as it has started xdg-open, even when no mail program is set up.
#include "platform/url_opener.h"

#include <string_view>

#include "platform/gio_library.h"

namespace quenwick::platform {

namespace {

constexpr std::string_view desktopEntryScheme = "desktop-entry:";

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

// Consumes the error, if any, and answers whether the call succeeded.
bool succeeded(const GioLibrary& gio, gboolean result, GError* error) {
    if (error) gio.freeError(error);
    return result != FALSE;
}

// The installed application whose desktop-file id is `id`, or null. Looked up among all
// registered applications (hidden ones included), so the gio-2.0 interface suffices.
GAppInfo* installedApp(const GioLibrary& gio, const std::string& id) {
    GList* all = gio.getAll();
    GAppInfo* found = nullptr;
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        const char* itemId = gio.getId(info);
        if (!found && itemId && id == itemId) found = static_cast<GAppInfo*>(gio.ref(info));
    }
    gio.freeList(all, gio.unref);
    return found;
}

bool launchDesktopEntry(const GioLibrary& gio, const std::string& name) {
    if (name.empty()) return false;
    GAppInfo* app = installedApp(gio, name + ".desktop");
    if (!app) return false;
    GError* error = nullptr;
    const gboolean launched = gio.launch(app, nullptr, nullptr, &error);
    gio.unref(app);
    return succeeded(gio, launched, error);
}

bool hasMailHandler(const GioLibrary& gio) {
    GAppInfo* handler = gio.defaultForUriScheme("mailto");
    if (!handler) return false;
    gio.unref(handler);
    return true;
}

}  // namespace

bool openURL(const std::string& uri) {
    if (uri.empty()) return false;
    // Without GIO nothing can be handed over; the loader has said why on stderr.
    const GioLibrary* gio = gioLibrary();
    if (gio == nullptr) return false;
    if (startsWithIgnoringCase(uri, desktopEntryScheme)) {
        return launchDesktopEntry(*gio, uri.substr(desktopEntryScheme.size()));
    }
    // Without a mail program the desktop may still "open" the link through a fallback that
    // then fails where nobody sees it; asking for the handler first keeps the answer honest.
    if (startsWithIgnoringCase(uri, "mailto:") && !hasMailHandler(*gio)) return false;
    GError* error = nullptr;
    const gboolean launched = gio->launchDefaultForUri(uri.c_str(), nullptr, &error);
    return succeeded(*gio, launched, error);
}

}  // namespace quenwick::platform
