/*
 * Checks that wrapping a device database in DiskSubsetDatabase makes DiskScanner::scan show, and
 * read health for, only the named disks it would show anyway. A fake database supplies four disks
 * and two volumes, the subset names one real disk, a loop device and an unlisted name, and a
 * recording health reader shows which disks were read.
 */
#include "core/disks/disk_subset.h"

#include <gtest/gtest.h>

#include "core/disks/disk_scanner.h"

namespace quenwick {
namespace {

// Fake database answering with whatever the test stores in its two vectors before scanning.
class ListedDisks : public DeviceDatabase {
  public:
    std::vector<MountedVolume> volumes;
    std::vector<WholeDiskFacts> disks;
    std::vector<MountedVolume> mountedVolumes() const override { return volumes; }
    std::vector<WholeDiskFacts> wholeDisks() const override { return disks; }
};

// Size is fixed at 1000 bytes; without a source the reader records "none".
WholeDiskFacts facts(std::string name, std::string interconnect, std::string location,
                     std::optional<std::string> source = std::nullopt) {
    WholeDiskFacts f;
    f.bsdName = std::move(name);
    f.sizeBytes = 1000;
    f.interconnect = std::move(interconnect);
    f.location = std::move(location);
    f.healthSource = std::move(source);
    return f;
}

TEST(DiskSubset, ScansOnlyTheNamedDisksUnderTheScannersRules) {
    ListedDisks all;
    all.disks = {facts("nvme0n1", "PCI-Express", "Internal", "/dev/nvme0"),
                 facts("sdb", "USB", "External", "/dev/sdb"),
                 facts("loop0", "Virtual Interface", "File"), facts("sdc", "USB", "External")};
    all.volumes = {{"Backup", {"sdb"}}, {"Home", {"nvme0n1"}}};
    std::vector<std::string> read;
    // Records every source it is asked to read and reports each unreadable, so `read` lists
    // exactly which disks were probed.
    const DiskScanner::HealthReader reader = [&](const std::optional<std::string>& source,
                                                 const Connection&) {
        read.push_back(source.value_or("none"));
        return ReadOutcome::unreadable(UnreadableReason::usbBridge());
    };

    // A name the system no longer lists, and a loop device the scanner never shows.
    const DiskSubsetDatabase some(all, {"sdb", "loop0", "sdz"});
    const std::vector<DiskInfo> disks = DiskScanner::scan(some, reader);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].bsdName, "sdb");
    EXPECT_EQ(disks[0].volumeNames, std::vector<std::string>{"Backup"});
    EXPECT_EQ(read, std::vector<std::string>{"/dev/sdb"});

    // A subset naming only an unlisted disk scans to nothing rather than failing.
    EXPECT_TRUE(DiskScanner::scan(DiskSubsetDatabase(all, {"sdz"}), reader).empty());
}

}  // namespace
}  // namespace quenwick
