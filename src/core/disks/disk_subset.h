// A device database narrowed to some whole disks by kernel name, so that one disk that came,
// went or changed is looked at again under the scanner's every rule without reading the health
// of all the others. Volumes stay whole: the scanner picks each disk's own.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/disks/device_database.h"

namespace quenwick {

class DiskSubsetDatabase : public DeviceDatabase {
  public:
    DiskSubsetDatabase(const DeviceDatabase& database, std::set<std::string> names)
        : database_(database), names_(std::move(names)) {}

    std::vector<MountedVolume> mountedVolumes() const override {
        return database_.mountedVolumes();
    }
    std::vector<WholeDiskFacts> wholeDisks() const override {
        std::vector<WholeDiskFacts> disks = database_.wholeDisks();
        std::erase_if(disks, [&](const WholeDiskFacts& d) { return !names_.contains(d.bsdName); });
        return disks;
    }

  private:
    const DeviceDatabase& database_;
    std::set<std::string> names_;
};

}  // namespace quenwick
