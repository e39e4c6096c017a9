// The View menu's "Watch Disks in the Background" switch: whether the watcher starts with the
// session (the user's autostart entry) and, at once, whether it runs now.
#pragma once

#include <functional>
#include <system_error>

class QAction;

namespace quenwick {

class MainWindow;

struct WatchSwitch {
    // Whether watching is on: the user's autostart entry does not hide the installed one.
    std::function<bool()> isOn;
    // Writes or removes the user's entry.
    std::function<std::error_code(bool on)> setOn;
    // Starts the watcher when none runs, or stops the running one.
    std::function<void(bool on)> startOrStop;
};

// The real switch: $XDG_CONFIG_HOME/autostart, the watcher's lock in $XDG_RUNTIME_DIR, and this
// program started with --watch.
WatchSwitch systemWatchSwitch();

// Appends the checkable item to the View menu; its check mark is read from the entry each time
// the menu opens, so a change made elsewhere shows. Returns the item.
QAction* installWatchItem(MainWindow& window, WatchSwitch watchSwitch = systemWatchSwitch());

}  // namespace quenwick
