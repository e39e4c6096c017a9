// Desktop notifications through org.freedesktop.Notifications on the session bus, with an
// "Open Quenwick" action that starts the window.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "watch/check.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace quenwick::Watch {

class DbusNotifier : public Notifier {
  public:
    // `bus` stays owned by the caller and must outlive the notifier. `openWindow` runs on the
    // thread of the main loop when the user picks the action of one of our notifications.
    DbusNotifier(GDBusConnection* bus, std::function<void()> openWindow);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    std::optional<std::uint32_t> notify(const Notice& notice) override;
    // Why the last notify failed (the service's or the bus's message).
    const std::string& lastError() const { return lastError_; }
    // The service's id of the last notification sent.
    unsigned lastId() const { return lastId_; }

  private:
    static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* name,
                         GVariant* parameters, void* self);

    GDBusConnection* bus_;
    std::function<void()> openWindow_;
    unsigned subscription_ = 0;
    std::set<unsigned> ours_;
    // The unique bus name of the service that gave out those ids.
    std::string serviceOwner_;
    unsigned lastId_ = 0;

    std::string lastError_;
};

// Starts the window through its installed desktop entry, else this program without arguments.
void openWindowByDesktopEntry();

}  // namespace quenwick::Watch
