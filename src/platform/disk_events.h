// Whole disks coming, going and changing, from the kernel's own uevents: the datagrams it
// multicasts on a NETLINK_KOBJECT_UEVENT socket (group 1), read without libudev, which the project
// does not link for anything else. The window follows hot-plugged disks with them; the report
// and the watcher do not listen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::platform {

// One kernel uevent: "ACTION@DEVPATH\0KEY=VALUE\0KEY=VALUE\0...".
struct Uevent {
    std::string action;
    // The sysfs path below /sys: "/devices/pci0000:00/.../block/sda".
    std::string devpath;
    std::map<std::string, std::string> properties;
    bool operator==(const Uevent&) const = default;
};

// The message in one datagram; absent when it is not a whole, well-formed kernel message: no
// "@" in the header, an empty action or path, a field without "=" or an empty key, a last field
// without its terminating NUL (cut short), or ACTION/DEVPATH fields that contradict the header.
std::optional<Uevent> parseUevent(std::string_view datagram);

// Only the kernel sends from port 0 to group 1. udevd re-sends what it processed to group 2 (in
// its own "libudev" format), and any other process could send to a socket it can address.
bool isFromKernel(std::uint32_t senderPort, std::uint32_t groups);

struct DiskEvent {
    enum class Action { add, remove, change };
    Action action = Action::change;
    // The whole disk's kernel name as /sys/block lists it ("sda", "nvme0n1").
    std::string name;
    bool operator==(const DiskEvent&) const = default;
};

// The whole-disk event a uevent stands for: subsystem "block", type "disk", not a software device
// under /devices/virtual (the scanner lists none of those: loop, dm, md, zram, ...). Partitions,
// other subsystems and other actions (move, online, bind, ...) give none.
std::optional<DiskEvent> diskEvent(const Uevent& event);

// The same straight from a datagram and its sender's netlink address.
std::optional<DiskEvent> diskEvent(std::string_view datagram, std::uint32_t senderPort,
                                   std::uint32_t groups);

// What arrived since the last call.
struct DiskEventBatch {
    std::vector<DiskEvent> events;
    // The socket's buffer ran over and events were dropped: only a full scan can catch up.
    bool lost = false;
};

// The seam the window listens through.
class DiskEventSource {
  public:
    virtual ~DiskEventSource() = default;
    // A descriptor that turns readable when events wait; -1 when there is none to watch.
    virtual int descriptor() const = 0;
    // The events waiting now; never blocks.
    virtual DiskEventBatch take() = 0;
};

// The kernel's uevent socket; null when it cannot be opened (a sandbox without netlink).
std::unique_ptr<DiskEventSource> openKernelDiskEvents();

}  // namespace quenwick::platform
