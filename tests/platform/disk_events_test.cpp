/*
 * Tests the kernel uevent path: parseUevent splits a datagram, an "ACTION@DEVPATH" header followed
 * by NUL-terminated KEY=VALUE fields, into action, devpath and properties; diskEvent builds on it,
 * also weighing the sender's netlink port and groups, and keeps only whole real disks.
 * openKernelDiskEvents opens a live NETLINK_KOBJECT_UEVENT socket whose take() returns a batch of
 * events plus a lost flag. The literals use the s suffix so their embedded NULs stay inside the
 * std::string instead of ending it.
 */
#include "platform/disk_events.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace std::string_literals;

namespace quenwick::platform {
namespace {

// What the kernel sent when QEMU's USB disk was plugged in (the fields as Linux 6.1 orders them).
const std::string kUsbDiskAdded =
    "add@/devices/pci0000:00/0000:00:05.0/usb1/1-1/1-1.1/1-1.1:1.0/host6/target6:0:0/6:0:0:0/"
    "block/sdb\0"
    "ACTION=add\0"
    "DEVPATH=/devices/pci0000:00/0000:00:05.0/usb1/1-1/1-1.1/1-1.1:1.0/host6/target6:0:0/"
    "6:0:0:0/block/sdb\0"
    "SUBSYSTEM=block\0"
    "MAJOR=8\0"
    "MINOR=16\0"
    "DEVNAME=sdb\0"
    "DEVTYPE=disk\0"
    "DISKSEQ=5\0"
    "SEQNUM=2143\0"s;

// Parses the recorded USB disk message and checks the header and a few properties.
TEST(DiskEvents, ParsesAKernelMessage) {
    const std::optional<Uevent> event = parseUevent(kUsbDiskAdded);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->action, "add");
    EXPECT_EQ(event->devpath,
              "/devices/pci0000:00/0000:00:05.0/usb1/1-1/1-1.1/1-1.1:1.0/host6/target6:0:0/"
              "6:0:0:0/block/sdb");
    // The header is not a property; the nine KEY=VALUE fields, from ACTION to SEQNUM, each are.
    EXPECT_EQ(event->properties.size(), 9u);
    EXPECT_EQ(event->properties.at("DEVTYPE"), "disk");
    EXPECT_EQ(event->properties.at("SEQNUM"), "2143");
}

TEST(DiskEvents, RefusesMalformedAndTruncatedMessages) {
    // A minimal valid message: header plus ACTION and DEVPATH that agree with it, every field
    // closed by NUL; several failing cases extend or cut this one.
    const std::string ok =
        "change@/devices/x/block/sda\0ACTION=change\0DEVPATH=/devices/x/block/sda\0"s;
    ASSERT_TRUE(parseUevent(ok));
    struct Case {
        const char* what;
        std::string datagram;
    };
    // Taken together these require a NUL after every field including the last, an @ in the header
    // with a non-empty action and a path starting with "/", an = with a non-empty key in each
    // field, and ACTION and DEVPATH present and equal to the header's parts.
    const Case cases[] = {
        {"empty", ""},
        {"header without its NUL", "add@/devices/x/block/sda"},
        {"header without @", "add/devices/x/block/sda\0ACTION=add\0"s},
        {"empty action", "@/devices/x/block/sda\0ACTION=\0DEVPATH=/devices/x/block/sda\0"s},
        {"empty path", "add@\0ACTION=add\0DEVPATH=\0"s},
        {"relative path", "add@devices/x\0ACTION=add\0DEVPATH=devices/x\0"s},
        {"last field cut off", ok + "SUBSYSTEM=blo"},
        {"cut inside the header", ok.substr(0, 10)},
        {"field without =", ok + "SUBSYSTEM\0"s},
        {"empty key", ok + "=block\0"s},
        {"empty field", ok + "\0"s},
        {"no ACTION field", "add@/devices/x/block/sda\0DEVPATH=/devices/x/block/sda\0"s},
        {"no DEVPATH field", "add@/devices/x/block/sda\0ACTION=add\0"s},
        {"ACTION contradicts the header",
         "add@/devices/x/block/sda\0ACTION=remove\0DEVPATH=/devices/x/block/sda\0"s},
        {"DEVPATH contradicts the header",
         "add@/devices/x/block/sda\0ACTION=add\0DEVPATH=/devices/x/block/sdb\0"s},
        // udevd's re-sent form starts with its own magic, never with ACTION@DEVPATH.
        {"udevd's format", "libudev\0\xfe\xed\xca\xfe\x28\0\0\0ACTION=add\0"s},
    };
    // Each case is labelled by its description so a failure names the rule broken.
    for (const Case& c : cases) EXPECT_FALSE(parseUevent(c.datagram)) << c.what;
}

TEST(DiskEvents, OnlyWholeRealDisksCount) {
    // Builds a datagram with header, ACTION, DEVPATH and SUBSYSTEM, adding DEVTYPE only when
    // given, so the nvme controller case carries no DEVTYPE at all.
    const auto message = [](const std::string& action, const std::string& devpath,
                            const std::string& subsystem, const std::string& devtype) {
        std::string m = action + "@" + devpath + '\0' + "ACTION=" + action + '\0' +
                        "DEVPATH=" + devpath + '\0' + "SUBSYSTEM=" + subsystem + '\0';
        if (!devtype.empty()) m += "DEVTYPE=" + devtype + '\0';
        return m;
    };
    using A = DiskEvent::Action;
    const std::string nvme = "/devices/pci0000:00/0000:00:04.0/nvme/nvme0/nvme0n1";
    struct Case {
        std::string datagram;
        std::optional<DiskEvent> expected;
    };
    // Only add, remove and change on block devices of DEVTYPE disk outside /devices/virtual give
    // an event, named by the devpath's last component; partitions, non-block devices, loop and dm
    // devices, other actions, and a last component of ".." or nothing are dropped.
    const Case cases[] = {
        {message("add", nvme, "block", "disk"), DiskEvent{A::add, "nvme0n1"}},
        {message("remove", nvme, "block", "disk"), DiskEvent{A::remove, "nvme0n1"}},
        {message("change", nvme, "block", "disk"), DiskEvent{A::change, "nvme0n1"}},
        // The name /sys/block lists, not DEVNAME's "cciss/c0d0".
        {message("add", "/devices/pci0000:00/0000:00:03.0/cciss0/c0d0/block/cciss!c0d0", "block",
                 "disk"),
         DiskEvent{A::add, "cciss!c0d0"}},
        {message("add", nvme + "/nvme0n1p1", "block", "partition"), std::nullopt},
        {message("add", "/devices/pci0000:00/0000:00:04.0/nvme/nvme0", "nvme", ""), std::nullopt},
        {message("add", "/devices/pci0000:00/0000:00:05.0/usb1/1-1/1-1.1", "usb", "usb_device"),
         std::nullopt},
        {message("change", "/devices/virtual/block/loop0", "block", "disk"), std::nullopt},
        {message("add", "/devices/virtual/block/dm-0", "block", "disk"), std::nullopt},
        {message("move", nvme, "block", "disk"), std::nullopt},
        {message("offline", nvme, "block", "disk"), std::nullopt},
        {message("add", "/devices/x/block/..", "block", "disk"), std::nullopt},
        {message("add", "/devices/x/block/", "block", "disk"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Port 0 with group 1 is the sender the next test shows being accepted, so these cases
        // test content alone.
        EXPECT_EQ(diskEvent(c.datagram, 0, 1), c.expected) << c.datagram.substr(0, 60);
    }
}

TEST(DiskEvents, OnlyTheKernelIsHeard) {
    // The recorded message from port 0 in group 1 is accepted and named sdb.
    ASSERT_EQ(diskEvent(kUsbDiskAdded, 0, 1), (DiskEvent{DiskEvent::Action::add, "sdb"}));
    // Every pair in the loop below is refused: a non-zero port, group 2, no group, or groups 1 and
    // 2 together, even though the content is unchanged.
    struct Case {
        std::uint32_t port;
        std::uint32_t groups;
    };
    // A process's port, udevd's group, no group, both groups.
    for (const Case& c : {Case{4321, 1}, Case{0, 2}, Case{0, 0}, Case{0, 3}, Case{4321, 2}})
        EXPECT_FALSE(diskEvent(kUsbDiskAdded, c.port, c.groups)) << c.port << " " << c.groups;
}

// Skips where the uevent socket cannot be opened, such as a sandbox.
TEST(DiskEvents, TheKernelSocketOpensWithNothingWaiting) {
    const std::unique_ptr<DiskEventSource> source = openKernelDiskEvents();
    if (!source) GTEST_SKIP() << "no NETLINK_KOBJECT_UEVENT socket here (a sandbox)";
    EXPECT_GE(source->descriptor(), 0);
    // A message from this process to the socket's own address is not the kernel's: dropped.
    sockaddr_nl self{};
    // getsockname fills self with the source socket's own netlink address, including the port id
    // it was bound to.
    socklen_t length = sizeof self;
    ASSERT_EQ(::getsockname(source->descriptor(), reinterpret_cast<sockaddr*>(&self), &length), 0);
    const int sender = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(sender, 0);
    // With groups cleared, sendto addresses the source socket's port directly instead of a
    // multicast group, so any delivered copy comes from this process's port.
    self.nl_groups = 0;
    const bool sent = ::sendto(sender, kUsbDiskAdded.data(), kUsbDiskAdded.size(), 0,
                               reinterpret_cast<const sockaddr*>(&self), sizeof self) >= 0;
    ::close(sender);
    // After a single send at most one datagram is waiting, so the batch must not report loss.
    const DiskEventBatch batch = source->take();
    EXPECT_FALSE(batch.lost);
    // Whether or not the kernel let the forged message through, the source must not report it
    // (a real disk event from this machine could arrive meanwhile, but never for "sdb" on
    // that USB path in a test run).
    for (const DiskEvent& event : batch.events) EXPECT_NE(event.name, "sdb") << sent;
}

}  // namespace
}  // namespace quenwick::platform
