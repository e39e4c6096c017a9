// The scan the window runs: every disk the system shows, health logs the kernel refused read again
// through the privileged helper, then the history compared and recorded.
#include <unistd.h>

#include <chrono>
#include <map>

#include "app/disk_store.h"
#include "core/history/history.h"
#include "platform/helper_client.h"
#include "platform/system_scan.h"

namespace quenwick {

DiskStore::ScanFunction DiskStore::defaultScan() {
    return [](const std::optional<HistoryStore>& store) {
        std::map<std::string, std::string> healthSources;
        std::vector<DiskInfo> disks = platform::scanSystem(&healthSources);
        // As root the direct reads had every privilege; otherwise refused ones go to the helper.
        if (geteuid() != 0)
            disks = platform::retryRefusedWithHelper(std::move(disks), healthSources);
        return History::attach(std::move(disks), store, History::launchSession(), true,
                               std::chrono::system_clock::now());
    };
}

DiskStore::DiskScanFunction DiskStore::defaultDiskScan() {
    return [](const std::optional<HistoryStore>& store, const std::set<std::string>& names) {
        platform::waitForUdevEntries(names, std::chrono::milliseconds(1000));
        std::map<std::string, std::string> healthSources;
        std::vector<DiskInfo> disks = platform::scanSystemDisks(names, &healthSources);
        if (geteuid() != 0)
            disks = platform::retryRefusedWithHelper(std::move(disks), healthSources);
        // Recorded in this launch's session like the full scan's readings, one entry per disk
        // and launch. Disks outside `names` are neither read nor recorded again.
        return History::attach(std::move(disks), store, History::launchSession(), true,
                               std::chrono::system_clock::now());
    };
}

}  // namespace quenwick
