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
// absent) and the disk's connection in, the outcome out.
using HealthReader =
    std::function<ReadOutcome(const std::optional<std::string>& source, const Connection&)>;

// `healthSources`, when given, receives bsdName -> health source for every listed disk that has
// one.
std::vector<DiskInfo> scan(const DeviceDatabase& database, const HealthReader& readHealth,
                           std::map<std::string, std::string>* healthSources = nullptr);

}  // namespace quenwick::DiskScanner
