// Scans this machine's disks: the Linux device database read from "/", health through the probe.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/records/models.h"

namespace quenwick::platform {

// `healthSources`, when given, receives bsdName -> NVMe controller node for each disk that has
// one (the privileged helper reads those when a direct read is refused).
std::vector<DiskInfo> scanSystem(std::map<std::string, std::string>* healthSources = nullptr);

}  // namespace quenwick::platform
