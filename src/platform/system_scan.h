// Scans this machine's disks: the Linux device database read from "/", health through the probe.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/records/models.h"

namespace quenwick::platform {

// `healthSources`, when given, receives bsdName -> NVMe controller node for each disk that has
// one (the privileged helper reads those when a direct read is refused).
std::vector<DiskInfo> scanSystem(std::map<std::string, std::string>* healthSources = nullptr);
// The same for the named whole disks only (a name the system no longer lists gives nothing).
std::vector<DiskInfo> scanSystemDisks(const std::set<std::string>& names,
                                      std::map<std::string, std::string>* healthSources = nullptr);

// The kernel announces a disk before udevd has written its database entry, which holds the
// product name and whether a USB bridge passes ATA commands through: a disk read in between shows
// the kernel's cut names and no health. Waits up to `atMost` for each named disk's entry while
// udevd runs (its control socket exists under `root`); returns at once without udevd.
void waitForUdevEntries(const std::set<std::string>& names, std::chrono::milliseconds atMost,
                        const std::string& root = "/");

}  // namespace quenwick::platform
