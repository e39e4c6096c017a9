// The scan the window runs: every disk the system shows, health logs the kernel refused read again
// through the privileged helper, then the history compared and recorded.
#include <unistd.h>

#include <chrono>
#include <map>

#include "app/disk_store.h"
#include "core/history.h"

#if __has_include("platform/system_scan.h") && __has_include("platform/helper_client.h")
#include "platform/helper_client.h"
#include "platform/system_scan.h"
#define QUENWICK_HAVE_SYSTEM_SCAN 1
#endif

namespace quenwick {

DiskStore::ScanFunction DiskStore::defaultScan() {
    return [](const std::optional<HistoryStore>& store) {
        std::vector<DiskInfo> disks;
#ifdef QUENWICK_HAVE_SYSTEM_SCAN
        std::map<std::string, std::string> healthSources;
        disks = platform::scanSystem(&healthSources);
        if (geteuid() != 0) disks = platform::retryRefusedWithHelper(disks, healthSources);
#endif
        return History::attach(std::move(disks), store, History::launchSession(), true,
                               std::chrono::system_clock::now());
    };
}

}  // namespace quenwick
