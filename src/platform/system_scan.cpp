/*
 * Builds disk lists for this machine from a LinuxDeviceDatabase rooted at "/" and hands it to
 * DiskScanner::scan with DiskScanner::readHealth as the health reader. The scan covers either
 * every disk or only named ones, narrowed through DiskSubsetDatabase. waitForUdevEntries does no
 * scanning: it only polls files under its root.
 */
#include "platform/system_scan.h"

#include "core/disks/disk_scanner.h"
#include "core/disks/disk_subset.h"
#include "core/health/read_health.h"
#include "platform/linux_device_database.h"
#include "platform/linux_device_database_sysfs.h"

#include <filesystem>
#include <thread>

namespace quenwick::platform {

std::vector<DiskInfo> scanSystem(std::map<std::string, std::string>* healthSources) {
    const LinuxDeviceDatabase database("/");
    return DiskScanner::scan(database, DiskScanner::readHealth, healthSources);
}

std::vector<DiskInfo> scanSystemDisks(const std::set<std::string>& names,
                                      std::map<std::string, std::string>* healthSources) {
    const LinuxDeviceDatabase database("/");
    return DiskScanner::scan(DiskSubsetDatabase(database, names), DiskScanner::readHealth,
                             healthSources);
}

void waitForUdevEntries(const std::set<std::string>& names, std::chrono::milliseconds atMost,
                        const std::string& root) {
    namespace fs = std::filesystem;
    const fs::path base(root);
    // With the error_code overload, exists() reports false instead of throwing, so an unreadable
    // root counts as having no udevd and the wait returns at once.
    std::error_code error;
    if (!fs::exists(base / "run/udev/control", error)) return;
    // One deadline covers all names. With 500 ms and three slow disks, the third gets only what
    // the first two left.
    const auto deadline = std::chrono::steady_clock::now() + atMost;
    for (const std::string& name : names) {
        // Skips names that would climb out of sys/block when joined to the path.
        if (name.empty() || name.find('/') != std::string::npos || name == "..") continue;
        // A disk that went has no number any more, and nothing to wait for.
        const std::optional<std::string> dev =
            sysfs::readTrimmed(base / "sys/block" / name / "dev");
        if (!dev || dev->empty()) continue;
        // The entry is "b" plus the major:minor text from sysfs. For example, dev "8:16" gives
        // run/udev/data/b8:16.
        const fs::path entry = base / "run/udev/data" / ("b" + *dev);
        // Polls every 40 ms. Once the deadline has passed, each remaining disk is checked once and
        // not waited for.
        while (!fs::exists(entry, error) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

}  // namespace quenwick::platform
