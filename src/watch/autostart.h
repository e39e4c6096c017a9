// Whether the watcher starts with the desktop session: the installed XDG autostart entry runs it
// unless the user's own entry of the same name hides it.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/history/history_file.h"

namespace quenwick::Watch {

// The file name of the autostart entry, installed and overridden alike.
inline constexpr const char* autostartEntryName = "org.quenwick.Quenwick.Watcher.desktop";

// $XDG_CONFIG_HOME (else $HOME/.config) / autostart / the entry; absent when neither is absolute.
std::optional<std::filesystem::path> userAutostartPath(const EnvironmentLookup& environment);

// False only when the user's entry exists and says Hidden=true (or the GNOME
// X-GNOME-Autostart-enabled=false); a damaged entry is taken as no entry.
bool watchingEnabled(const std::filesystem::path& userEntry);

// On: removes the user's entry, so the installed one applies again. Off: writes an entry that
// hides the installed one.
std::error_code setWatchingEnabled(const std::filesystem::path& userEntry, bool enabled);

// The text of the hiding entry.
std::string hidingEntryText();

}  // namespace quenwick::Watch
