// Finds every whole physical disk, describes it, has its health read and returns the list
// built-in first, then in numeric, case-insensitive order of the device name.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/disks/device_database.h"
#include "core/records/models.h"

namespace quenwick::DiskScanner {

// Reads one disk's health: the health source (an NVMe controller node such as /dev/nvme0, or
// absent) and the disk's connection in, the outcome out. The disks with a health source are read
// at once, on up to 8 threads (the caller's among them), so the reader must be safe to call
// concurrently; disks without one are asked in the scan's thread, before them.
using HealthReader =
    std::function<ReadOutcome(const std::optional<std::string>& source, const Connection&)>;
// The same, also told the USB bridge in front of the disk (WholeDiskFacts::usbBridge), for a
// reader that remembers bridges that refused.
using BridgeHealthReader =
    std::function<ReadOutcome(const std::optional<std::string>& source, const Connection&,
                              const std::optional<std::string>& usbBridge)>;

// `healthSources`, when given, receives bsdName -> health source for every listed disk that has
// one.
std::vector<DiskInfo> scan(const DeviceDatabase& database, const BridgeHealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources = nullptr);
std::vector<DiskInfo> scan(const DeviceDatabase& database, const HealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources = nullptr);

}  // namespace quenwick::DiskScanner
