#include "platform/system_scan.h"

#include "core/disks/disk_scanner.h"
#include "core/health/read_health.h"
#include "platform/linux_device_database.h"

namespace quenwick::platform {

std::vector<DiskInfo> scanSystem(std::map<std::string, std::string>* healthSources) {
    const LinuxDeviceDatabase database("/");
    return DiskScanner::scan(database, DiskScanner::readHealth, healthSources);
}

}  // namespace quenwick::platform
