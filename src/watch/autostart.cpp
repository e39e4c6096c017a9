/*
 * Decides and changes whether the background watcher starts with the desktop session by reading
 * and writing the user's own XDG autostart entry. userAutostartPath finds where that entry lives,
 * watchingEnabled reads it with GLib's key-file parser, and setWatchingEnabled either deletes it
 * or writes the hiding text in its place. Watching is off only while a user entry that hides the
 * installed one exists; having no user entry means on.
 */
#include "watch/autostart.h"

#include <glib.h>

#include "core/base/file_io.h"

namespace quenwick::Watch {

namespace {

namespace fs = std::filesystem;

// Only an absolute path counts, so an unset, empty or relative variable makes the caller fall back
// or give up.
std::optional<fs::path> absolute(const std::optional<std::string>& value) {
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return fs::path(*value);
}

// A missing group or key, or a value that is not a boolean, sets error and yields the fallback.
bool booleanKey(GKeyFile* file, const char* key, bool fallback) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, "Desktop Entry", key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return fallback;
    }
    return value != FALSE;
}

}  // namespace

std::optional<fs::path> userAutostartPath(const EnvironmentLookup& environment) {
    std::optional<fs::path> base = absolute(environment("XDG_CONFIG_HOME"));
    if (!base) {
        const auto home = absolute(environment("HOME"));
        if (!home) return std::nullopt;
        base = *home / ".config";
    }
    return *base / "autostart" / autostartEntryName;
}

bool watchingEnabled(const fs::path& userEntry) {
    GKeyFile* file = g_key_file_new();
    const bool loaded =
        g_key_file_load_from_file(file, userEntry.c_str(), G_KEY_FILE_NONE, nullptr);
    // An entry that is absent or fails to parse counts as enabled.
    const bool enabled = !loaded || (!booleanKey(file, "Hidden", false) &&
                                     booleanKey(file, "X-GNOME-Autostart-enabled", true));
    g_key_file_free(file);
    return enabled;
}

std::string hidingEntryText() {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quenwick Disk Watcher\n"
           "Comment=Hides the background disk watcher; remove this file to watch again\n"
           "Exec=quenwick --watch\n"
           "NoDisplay=true\n"
           "Hidden=true\n";
}

std::error_code setWatchingEnabled(const fs::path& userEntry, bool enabled) {
    std::error_code ec;
    if (enabled) {
        // Removing an entry that does not exist reports no error, so turning watching on twice is
        // harmless.
        fs::remove(userEntry, ec);
        return ec;
    }
    // The autostart directory may not exist yet, so it is created before the write.
    fs::create_directories(userEntry.parent_path(), ec);
    if (ec) return ec;
    return replaceFileAtomically(userEntry, hidingEntryText());
}

}  // namespace quenwick::Watch
