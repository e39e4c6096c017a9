#include "core/disks/disk_scanner.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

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
                                 const BridgeHealthReader& readHealth) {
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
        disk.usbBridge = facts.usbBridge;
    }
    if (facts.mediumType) disk.isSolidState = *facts.mediumType == "Solid State";
    if (const auto it = volumes.find(facts.bsdName); it != volumes.end()) {
        disk.volumeNames = it->second;
    }
    // Left asleep: a health check is never worth spinning up a disk the system put to rest.
    // A disk with a health source is read later, together with the others.
    if (facts.runtimeSuspended && facts.healthSource)
        disk.outcome = ReadOutcome::unreadable(UnreadableReason::asleep());
    else if (!facts.healthSource)
        disk.outcome = readHealth(facts.healthSource, disk.connection, facts.usbBridge);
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

// Reads the disks at once (the probe sends one command at a time on each): a disk that takes its
// full command time limit, up to a minute, costs only its own outcome, not the others' waiting
// behind it. The threads are capped so that a machine with dozens of disks does not pay for
// dozens of thread starts; a disk waits only when that many others are slow at the same time.
void readConcurrently(std::vector<DiskInfo>& disks,
                      const std::vector<std::optional<std::string>>& sources,
                      const BridgeHealthReader& readHealth) {
    constexpr std::size_t maxThreads = 8;
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < disks.size(); ++i)
        if (sources[i]) pending.push_back(i);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next++; k < pending.size(); k = next++) {
            DiskInfo& disk = disks[pending[k]];
            disk.outcome = readHealth(sources[pending[k]], disk.connection, disk.usbBridge);
        }
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min(pending.size(), maxThreads);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to spare: the ones started and this one share the disks
        }
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::vector<DiskInfo> scan(const DeviceDatabase& database, const BridgeHealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources) {
    const auto volumes = volumeNamesByWholeDisk(database);
    std::vector<DiskInfo> disks;
    std::vector<std::optional<std::string>> toRead;  // per disk: the health source still to read
    for (const WholeDiskFacts& facts : database.wholeDisks()) {
        std::optional<DiskInfo> disk = describe(facts, volumes, readHealth);
        if (!disk) continue;
        if (healthSources && facts.healthSource) {
            (*healthSources)[disk->bsdName] = *facts.healthSource;
        }
        const bool read = facts.healthSource && !facts.runtimeSuspended;
        toRead.push_back(read ? facts.healthSource : std::nullopt);
        disks.push_back(std::move(*disk));
    }
    readConcurrently(disks, toRead, readHealth);
    sortDisks(disks, collationLocale());
    return disks;
}

std::vector<DiskInfo> scan(const DeviceDatabase& database, const HealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources) {
    const BridgeHealthReader reader =
        [&readHealth](const std::optional<std::string>& source, const Connection& connection,
                      const std::optional<std::string>&) { return readHealth(source, connection); };
    return scan(database, reader, healthSources);
}

}  // namespace quenwick::DiskScanner
