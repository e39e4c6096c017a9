// The seam between the disk scanner and the system's device database. An implementation reports
// raw facts as texts, the way the system gives them; the scanner applies its own rules
// (exclusions, connection classification, text cleaning, USB naming, medium type, sorting).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenwick {

// One USB device above a disk, as the device reports itself. Texts are uncleaned.
struct UsbDeviceFacts {
    std::optional<std::string> vendorName;
    std::optional<std::string> productName;
    // bDeviceClass; 9 is a hub. Absent when unreadable.
    std::optional<int> deviceClass;
    bool operator==(const UsbDeviceFacts&) const = default;
};

// One whole-disk entry. Texts are uncleaned.
struct WholeDiskFacts {
    // The kernel's device name of the whole disk; an empty name means the entry has none.
    std::string bsdName;
    // Capacity in bytes; absent when the system reports none.
    std::optional<std::int64_t> sizeBytes;
    // "PCI-Express", "USB", "SATA", "Virtual Interface", ...; absent when unknown.
    std::optional<std::string> interconnect;
    // "Internal", "External", "File"; absent when unknown.
    std::optional<std::string> location;
    std::optional<std::string> productName;
    // "Solid State", "Rotational"; absent when unknown.
    std::optional<std::string> mediumType;
    // Backs a disk image; such disks are not shown.
    bool isDiskImage = false;
    // The USB devices above the disk, nearest first, up to (not including) the root hub.
    std::vector<UsbDeviceFacts> usbDevices;
    // The USB device nearest the disk (its bridge), as one text: vendor and product ids, serial
    // and port path ("152d:0578 SERIAL 2-1.4"). It names the bridge itself, unlike the disk's node
    // name, which the kernel hands to whatever disk comes next; absent for other disks.
    std::optional<std::string> usbBridge;
    // Where the health log is read: an NVMe controller node such as /dev/nvme0; absent otherwise.
    std::optional<std::string> healthSource;
    // The kernel's runtime power management has suspended the disk: any command sent to it,
    // even the one that asks whether it sleeps, would spin it up.
    bool runtimeSuspended = false;
    // What the disk says it is, to follow it when its kernel name changes: serial number, world
    // wide name (NVMe EUI-64/NGUID/UUID or an ATA/SCSI NAA/WWN, as the kernel or udev words it)
    // and firmware revision; absent when the system does not tell.
    std::optional<std::string> serial;
    std::optional<std::string> wwn;
    std::optional<std::string> firmware;
    bool operator==(const WholeDiskFacts&) const = default;
};

// One mounted volume, in the order the system lists mounts.
struct MountedVolume {
    // The display name; absent when none could be found (the volume is then left out).
    std::optional<std::string> displayName;
    // The whole physical disks that hold it (several for RAID or spanned volumes).
    std::vector<std::string> wholeDisks;
    bool operator==(const MountedVolume&) const = default;
};

class DeviceDatabase {
  public:
    virtual ~DeviceDatabase() = default;
    // The mounted volumes, in mount order.
    virtual std::vector<MountedVolume> mountedVolumes() const = 0;
    // The whole-disk entries, in the system's order.
    virtual std::vector<WholeDiskFacts> wholeDisks() const = 0;
};

}  // namespace quenwick
