// Desktop notifications on the session bus, a click on which brings the window forward on the
// notice's disk. Where the desktop offers org.gtk.Notifications (GNOME Shell) and knows the
// installed application, notices go there: the shell keeps them and, when one is clicked, asks the
// window itself through org.freedesktop.Application, whether or not their sender still runs.
// Elsewhere they go to org.freedesktop.Notifications, whose services tell only the sender of a
// notice (dunst, GNOME Shell) or every program on the bus that a notice was clicked; the sender
// then asks the window.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "watch/check.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace quenwick::Watch {

class DbusNotifier : public Notifier {
  public:
    // Opens the window on the disk with this history key.
    using OpenWindow = std::function<void(const std::string& key)>;
    // The disk key of a notice this notifier did not send (a `--once` run, or this watcher before
    // it restarted), given its id and the service that gave it (see lastService()); absent when
    // the id is not one of ours.
    using EarlierNotice =
        std::function<std::optional<std::string>(std::uint32_t id, const std::string& service)>;

    // `bus` stays owned by the caller and must outlive the notifier. `openWindow` runs on the
    // thread of the main loop when the user picks the action of one of our notifications.
    DbusNotifier(GDBusConnection* bus, OpenWindow openWindow, EarlierNotice earlier = {});
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    // Through org.gtk.Notifications the service gives no id: the answer is then 0, and a later
    // notice of the same disk takes the place of the earlier one by the disk's key.
    std::optional<std::uint32_t> notify(const Notice& notice) override;
    // Why the last notify failed (the service's or the bus's message).
    const std::string& lastError() const { return lastError_; }
    // The service's id of the last notification sent.
    unsigned lastId() const { return lastId_; }
    // The service that gave the last id: the bus's id and the service's unique name there.
    std::string lastService() const override;
    // How many of the notices sent are still on the screen, as far as the service said.
    std::size_t openNotices() const { return ours_.size(); }

  private:
    // Sent through org.gtk.Notifications; absent when that is not offered (or refuses this
    // application), and then not asked again.
    std::optional<std::uint32_t> notifyShell(const Notice& notice);
    static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* name,
                         GVariant* parameters, void* self);

    GDBusConnection* bus_;
    OpenWindow openWindow_;
    EarlierNotice earlier_;
    unsigned subscription_ = 0;
    // Our notifications on the screen: id -> the disk's key.
    std::map<unsigned, std::string> ours_;
    // The unique bus name of the service that gave out those ids.
    std::string serviceOwner_;
    unsigned lastId_ = 0;
    bool shellRefused_ = false;
    bool lastByShell_ = false;

    std::string lastError_;
};

// Starts the window through its installed desktop entry, else this program without arguments.
void openWindowByDesktopEntry();

// The bus name and object of the window's org.freedesktop.Application: the desktop file id.
std::string windowBusName();
std::string windowObjectPath();
// The action the window offers for one disk, its parameter the disk's history key.
inline constexpr const char* kOpenDiskAction = "open-disk";

// Asks the window, through the session bus, to come forward on the disk with `key`; the bus
// starts the window when none runs (its service file). Where that is not available (no service
// file installed, a bus that cannot start it), starts it by openWindowByDesktopEntry(). Returns at
// once; the answer is waited for in the main loop.
void activateWindow(GDBusConnection* bus, const std::string& key);

// Runs the default main loop until none of `notifier`'s notices is still on the screen and every
// window activation asked for has been answered, or for `limit` at most. A `--once` run does so
// after sending notices: dunst and GNOME Shell tell only the program that sent a notice that it
// was clicked, and a click that comes after it has ended is lost. True when it ended before the
// limit.
bool lingerForClicks(const DbusNotifier& notifier, std::chrono::milliseconds limit);

}  // namespace quenwick::Watch
