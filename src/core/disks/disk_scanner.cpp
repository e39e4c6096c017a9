#include "core/disks/disk_scanner.h"

#include <algorithm>

#include "core/disks/device_text.h"
#include "core/disks/disk_scanner_order.h"

namespace quenwick::DiskScanner {

namespace {

constexpr int kUsbHubClass = 9;
// The registry walk this replaces stopped after 40 levels; a chain longer than that is garbage.
constexpr std::size_t kMaxUsbLevels = 40;

struct UsbNames {
    std::optional<std::string> enclosure;
    std::optional<std::string> hub;
};

// Enclosure: the nearest USB device with a usable name, whatever its class. Hub: the first hub
// above it, named by its product, else by vendor and product together.
UsbNames usbPath(const std::vector<UsbDeviceFacts>& chain) {
    UsbNames names;
    const std::size_t levels = std::min(chain.size(), kMaxUsbLevels);
    for (std::size_t i = 0; i < levels; ++i) {
        const UsbDeviceFacts& device = chain[i];
        const std::optional<std::string> vendor = DeviceText::clean(device.vendorName);
        const std::optional<std::string> product = DeviceText::clean(device.productName);
        std::string joined = vendor.value_or("");
        if (product) joined += (joined.empty() ? "" : " ") + *product;
        if (!names.enclosure) {
            if (!joined.empty()) names.enclosure = joined;
        } else if (!names.hub && device.deviceClass == kUsbHubClass) {
            if (product) {
                names.hub = product;
            } else if (!joined.empty()) {
                names.hub = joined;
            }
        }
    }
    return names;
}

std::map<std::string, std::vector<std::string>> volumeNamesByWholeDisk(
    const DeviceDatabase& database) {
    std::map<std::string, std::vector<std::string>> map;
    for (const MountedVolume& volume : database.mountedVolumes()) {
        // A label is chosen by whoever formatted the file system, a mount point's name by
        // whoever made the directory: any local user, through a FUSE mount.
        const std::optional<std::string> name = DeviceText::clean(volume.displayName);
        if (!name) continue;
        for (const std::string& disk : volume.wholeDisks) {
            std::vector<std::string>& names = map[disk];
            if (std::find(names.begin(), names.end(), *name) == names.end()) {
                names.push_back(*name);
            }
        }
    }
    return map;
}

std::optional<DiskInfo> describe(const WholeDiskFacts& facts,
                                 const std::map<std::string, std::vector<std::string>>& volumes,
                                 const HealthReader& readHealth) {
    if (facts.bsdName.empty()) return std::nullopt;
    if (facts.interconnect == "Virtual Interface" || facts.location == "File") return std::nullopt;
    if (facts.isDiskImage) return std::nullopt;

    DiskInfo disk;
    disk.bsdName = facts.bsdName;
    disk.productName = DeviceText::clean(facts.productName);
    disk.serial = DeviceText::clean(facts.serial);
    disk.wwn = DeviceText::clean(facts.wwn);
    disk.firmware = DeviceText::clean(facts.firmware);
    disk.sizeBytes = facts.sizeBytes.value_or(0);
    disk.connection = Connection::from(facts.interconnect, facts.location);
    if (disk.connection.kind() == Connection::Kind::usb) {
        UsbNames names = usbPath(facts.usbDevices);
        disk.usbEnclosureName = std::move(names.enclosure);
        disk.usbHubName = std::move(names.hub);
    }
    if (facts.mediumType) disk.isSolidState = *facts.mediumType == "Solid State";
    if (const auto it = volumes.find(facts.bsdName); it != volumes.end()) {
        disk.volumeNames = it->second;
    }
    // Left asleep: a health check is never worth spinning up a disk the system put to rest.
    disk.outcome = facts.runtimeSuspended && facts.healthSource
                       ? ReadOutcome::unreadable(UnreadableReason::asleep())
                       : readHealth(facts.healthSource, disk.connection);
    // A virtual machine's virtio disk sits on the machine's own bus and so counts as built in;
    // its reason must still say it is a virtio disk, which is why there is no log to read.
    if (const UnreadableReason* why = disk.outcome.reason();
        why != nullptr && why->kind() == UnreadableReason::Kind::notSupported &&
        facts.interconnect == "Virtio") {
        disk.outcome =
            ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::other("Virtio")));
    }
    return disk;
}

}  // namespace

std::vector<DiskInfo> scan(const DeviceDatabase& database, const HealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources) {
    const auto volumes = volumeNamesByWholeDisk(database);
    std::vector<DiskInfo> disks;
    for (const WholeDiskFacts& facts : database.wholeDisks()) {
        std::optional<DiskInfo> disk = describe(facts, volumes, readHealth);
        if (!disk) continue;
        if (healthSources && facts.healthSource) {
            (*healthSources)[disk->bsdName] = *facts.healthSource;
        }
        disks.push_back(std::move(*disk));
    }
    sortDisks(disks, collationLocale());
    return disks;
}

}  // namespace quenwick::DiskScanner
