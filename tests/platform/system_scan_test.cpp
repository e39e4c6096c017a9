/*
 * Checks the Linux disk scan against this machine's own /sys/block. DiskScanner::scan, run over a
 * LinuxDeviceDatabase rooted at "/", must list every physical whole disk once under a non-empty
 * name. Its node sources must name only listed disks and /dev/nvme nodes, and each mounted volume
 * must be credited to disks that exist in sysfs. physicalDisksOfThisMachine builds the expected
 * set straight from sysfs, apart from the code under test. A second test runs scanSystem end to
 * end and checks only that names and nodes are non-empty.
 */
#include "platform/system_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/disks/disk_scanner.h"
#include "platform/linux_device_database.h"

namespace quenwick::platform {
namespace {

namespace fs = std::filesystem;

// Whole disks of this machine's /sys/block that are neither software devices nor empty.
std::set<std::string> physicalDisksOfThisMachine() {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing /sys/block yield no entries instead of throwing, so
    // the expected set is then empty.
    for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
        const std::string name = entry.path().filename().string();
        // canonical resolves the /sys/block symlink to the device's real sysfs path; if it fails,
        // ec is set and the entry is skipped on the next line.
        const fs::path real = fs::canonical(entry.path(), ec);
        if (ec || real.string().rfind("/sys/devices/virtual/", 0) == 0) continue;
        std::ifstream hidden(entry.path() / "hidden");
        std::string h;
        // A missing "hidden" file leaves h unread, so the disk is kept.
        if (hidden >> h && h == "1") continue;
        std::ifstream size(entry.path() / "size");
        unsigned long long sectors = 0;
        // An unreadable size, or one of 0 sectors, drops the entry.
        if (!(size >> sectors) || sectors == 0) continue;
        // Names starting with "sr" and "fd" are the kernel's optical and floppy drives, which are
        // not counted here.
        if (name.rfind("sr", 0) == 0 || name.rfind("fd", 0) == 0) continue;
        names.insert(name);
    }
    return names;
}

TEST(SystemScan, ListsThisMachinesDisks) {
    // Health is not read here: a test must not depend on the privileges it runs with.
    const LinuxDeviceDatabase database("/");
    std::map<std::string, std::string> sources;
    const auto disks = DiskScanner::scan(
        database,
        [](const std::optional<std::string>&, const Connection&) {
            // The health reader always answers unreadable with failed(0), so the scan lists disks
            // without opening them.
            return ReadOutcome::unreadable(UnreadableReason::failed(0));
        },
        &sources);
    std::set<std::string> listed;
    for (const DiskInfo& d : disks) {
        EXPECT_FALSE(d.bsdName.empty());
        // insert().second is false when the name was already seen, which flags a disk listed
        // twice.
        EXPECT_TRUE(listed.insert(d.bsdName).second) << "listed twice: " << d.bsdName;
        if (d.productName) {
            EXPECT_FALSE(d.productName->empty());
        }
    }
    // Only containment is checked: the scan may list more disks than this sysfs-derived set.
    for (const std::string& name : physicalDisksOfThisMachine()) {
        EXPECT_TRUE(listed.count(name)) << name << " is missing";
    }
    for (const auto& [disk, node] : sources) {
        EXPECT_TRUE(listed.count(disk));
        // rfind(prefix, 0) == 0 is a prefix test, so every recorded node must start with
        // /dev/nvme.
        EXPECT_EQ(node.rfind("/dev/nvme", 0), 0u) << node;
    }
    // Every volume is credited to whole disks the kernel knows.
    for (const MountedVolume& v : database.mountedVolumes()) {
        EXPECT_TRUE(v.displayName && !v.displayName->empty());
        for (const std::string& disk : v.wholeDisks) {
            EXPECT_TRUE(fs::exists("/sys/block/" + disk)) << disk;
        }
    }
}

TEST(SystemScan, ScanSystemRunsWithoutCrashing) {
    std::map<std::string, std::string> sources;
    // Runs against the real system; only the shape of the result is checked, not which disks
    // appear.
    const auto disks = scanSystem(&sources);
    for (const DiskInfo& d : disks) EXPECT_FALSE(d.bsdName.empty());
    for (const auto& [disk, node] : sources) EXPECT_FALSE(node.empty()) << disk;
}

}  // namespace
}  // namespace quenwick::platform
