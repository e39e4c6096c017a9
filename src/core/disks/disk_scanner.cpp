#include "core/disks/disk_scanner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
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

// Threads that read disks, kept for the life of the process. Starting threads for every scan
// cost more than the reads of a machine's worth of answering disks (64 disks: 18 ms read one
// after another, 27 ms with 8 threads started for the scan); parked threads cost a wake-up only
// when there is work, and none at all when the scanning thread has already done it.
class ReadPool {
  public:
    static constexpr std::size_t kMaxThreads = 7;  // beside the scanning thread: 8 at once

    // Never destroyed: a thread may still sit in a command when the process exits.
    static ReadPool& shared() {
        static ReadPool* pool = new ReadPool;
        return *pool;
    }

    // Runs job(0) ... job(count - 1), the calling thread among the workers, and returns when
    // every one has finished. Each job is taken by the first thread free, in order.
    void run(std::size_t count, const std::function<void(std::size_t)>& job) {
        if (count == 0) return;
        Batch batch{job, count};
        {
            std::lock_guard guard(lock_);
            queue_.push_back(&batch);
            const std::size_t helpers = std::min(count - 1, kMaxThreads);
            while (threads_ < helpers && idle_ < helpers) {
                try {
                    std::thread([this] { serve(); }).detach();
                } catch (const std::system_error&) {
                    break;  // no thread to spare: those there are and this one share the disks
                }
                ++threads_;
                ++idle_;  // counted as ready from its start, so it is not started twice
            }
        }
        // One parked thread is woken, and each that takes a disk with more left wakes the next:
        // when every disk answers at once the scanning thread, which reads too, is done before
        // more than one has woken up, and a slow disk always leaves one more thread coming.
        if (count > 1) wake_.notify_one();
        std::exception_ptr failed;
        try {
            work(batch);
        } catch (...) {
            failed = std::current_exception();
        }
        std::unique_lock guard(lock_);
        // Jobs no thread has taken yet are dropped when this one failed; those taken are waited
        // for, since they use the batch.
        if (failed) {
            batch.finished += batch.count - batch.next;
            batch.next = batch.count;
        }
        std::erase(queue_, &batch);
        done_.wait(guard, [&] { return batch.finished == batch.count; });
        if (failed) std::rethrow_exception(failed);
    }

  private:
    struct Batch {
        const std::function<void(std::size_t)>& job;
        std::size_t count;
        std::size_t next = 0;      // guarded by lock_
        std::size_t finished = 0;  // guarded by lock_
    };

    ReadPool() = default;

    // Takes the batch's jobs one by one until none is left.
    void work(Batch& batch) {
        std::unique_lock guard(lock_);
        while (batch.next < batch.count) {
            const std::size_t k = batch.next++;
            guard.unlock();
            try {
                batch.job(k);
            } catch (...) {
                guard.lock();
                if (++batch.finished == batch.count) done_.notify_all();
                throw;
            }
            guard.lock();
            if (++batch.finished == batch.count) done_.notify_all();
        }
    }

    void serve() {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] {
                return std::any_of(queue_.begin(), queue_.end(),
                                   [](const Batch* b) { return b->next < b->count; });
            });
            --idle_;
            Batch& batch = **std::find_if(queue_.begin(), queue_.end(),
                                          [](const Batch* b) { return b->next < b->count; });
            if (batch.count - batch.next > 1) wake_.notify_one();
            guard.unlock();
            work(batch);
            guard.lock();
            ++idle_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Batch*> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

// Reads the disks at once (the probe sends one command at a time on each): a disk that takes its
// full command time limit, up to a minute, costs only its own outcome, not the others' waiting
// behind it. A disk waits only when 8 others are slow at the same time.
void readConcurrently(std::vector<DiskInfo>& disks,
                      const std::vector<std::optional<std::string>>& sources,
                      const BridgeHealthReader& readHealth) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < disks.size(); ++i)
        if (sources[i]) pending.push_back(i);
    ReadPool::shared().run(pending.size(), [&](std::size_t k) {
        DiskInfo& disk = disks[pending[k]];
        disk.outcome = readHealth(sources[pending[k]], disk.connection, disk.usbBridge);
    });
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
