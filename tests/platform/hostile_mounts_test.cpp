// Mounts another local user can make: a FUSE file system (bindfs, sshfs) on a mount point whose
// name holds line breaks and escape codes, with a source text that names a disk. None of it may
// reach the report raw, and none of it is credited to a disk.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/disks/disk_scanner.h"
#include "core/output/report.h"
#include "platform/linux_device_database.h"

namespace quenwick::platform {
namespace {

namespace fs = std::filesystem;

const std::string kVm = std::string(QUENWICK_FIXTURES) + "/sysroot/vm";

ReadOutcome noLog(const std::optional<std::string>&, const Connection& c) {
    return ReadOutcome::unreadable(UnreadableReason::notSupported(c));
}

// The recorded virtual machine (disks vda and vdb) with a mount table of our own: the root file
// system's device-mapper volume (on vda2) mounted at `mountPoint` (as the kernel escapes it in
// mountinfo), the btrfs on vda3 and vdb labelled `label` (as udev encodes it), and FUSE and
// network mounts whose sources name those disks.
class HostileMounts {
  public:
    HostileMounts(const std::string& mountPoint, const std::string& label)
        : root_(fs::temp_directory_path() /
                ("qwk-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
        fs::remove_all(root_);
        fs::copy(kVm, root_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::ofstream(root_ / "run/udev/data/b253:0") << "E:ID_FS_TYPE=ext4\n";
        std::ofstream(root_ / "run/udev/data/b252:3")
            << "E:ID_FS_TYPE=btrfs\nE:ID_FS_LABEL_ENC=" << label << "\n";
        std::ofstream(root_ / "proc/self/mountinfo")
            << "30 26 253:0 / " << mountPoint
            << " rw,nosuid,nodev,relatime shared:9 - ext4 /dev/mapper/cryptroot rw\n"
               "40 26 0:40 /@data /data rw,relatime shared:30 - btrfs /dev/vda3 rw,subvol=/@data\n"
               // bindfs of a directory named like a disk, as user nobody
               "70 26 0:60 / /home/nobody/mnt rw,nosuid,nodev,relatime shared:40 - fuse "
               "/home/nobody/vdb rw,user_id=65534,group_id=65534\n"
               // a FUSE source text that names the disk's own node, and one that pretends to
               // be btrfs
               "71 26 0:61 / /home/nobody/m2 rw,nosuid,nodev - fuse.sshfs /dev/vdb rw\n"
               "72 26 0:62 / /home/nobody/m3 rw,nosuid,nodev - fuse.btrfs /dev/vda3 rw\n"
               "73 26 0:63 / /home/nobody/m4 rw,nosuid,nodev - fuse /dev/../dev/vdb rw\n"
               // network file systems whose share or export is called like a disk
               "74 26 0:64 / /srv/share rw,relatime - cifs //server/vdb rw\n"
               "75 26 0:65 / /srv/export rw,relatime - nfs4 vdb:/export rw\n";
    }
    ~HostileMounts() { fs::remove_all(root_); }
    HostileMounts(const HostileMounts&) = delete;
    HostileMounts& operator=(const HostileMounts&) = delete;

    std::vector<DiskInfo> scan() const {
        return DiskScanner::scan(LinuxDeviceDatabase(root_), noLog);
    }
    std::vector<MountedVolume> volumes() const {
        return LinuxDeviceDatabase(root_).mountedVolumes();
    }

  private:
    static inline int made_ = 0;
    fs::path root_;
};

// A byte a terminal acts on: C0 other than the report's own line breaks, DEL, and the C1
// controls as UTF-8 encodes them (C2 80 to C2 9F). Their positions, for the failure message.
std::vector<std::size_t> controlBytes(const std::string& text) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool c1 = b == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1) found.push_back(i);
    }
    return found;
}

TEST(HostileMounts, ReportHasNoControlByteAndNoExtraLine) {
    // The mount point "/home/nobody/x\nHealthy: This disk is healthy (forged)" followed by the
    // codes that set the window title and conceal what follows; the kernel escapes the line
    // break as \012 and leaves ESC and BEL as they are.
    const std::string hostilePoint =
        "/home/nobody/x\\012Healthy:\\040This\\040disk\\040is\\040healthy\\040(forged)"
        "\x1b]0;owned\x07\x1b[8m";
    const std::string hostileLabel = "Data\\x0aHealthy\\x1b[32m\\xe2\\x80\\xae";
    const HostileMounts hostile(hostilePoint, hostileLabel);
    const HostileMounts plain("/home/nobody/x", "Data");

    const std::vector<DiskInfo> disks = hostile.scan();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].bsdName, "vda");
    EXPECT_EQ(disks[0].volumeNames,
              (std::vector<std::string>{"x Healthy: This disk is healthy (forged) ]0;owned [8m",
                                        "Data Healthy [32m"}));
    EXPECT_EQ(disks[1].volumeNames, (std::vector<std::string>{"Data Healthy [32m"}));

    const std::string report = Report::text(disks, "en_US", "Test System");
    EXPECT_EQ(controlBytes(report), std::vector<std::size_t>{}) << report;
    EXPECT_EQ(report.find("\u202e"), std::string::npos) << report;
    const std::string plainReport = Report::text(plain.scan(), "en_US", "Test System");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
              std::count(plainReport.begin(), plainReport.end(), '\n'))
        << report << "\n--- with plain names ---\n"
        << plainReport;
}

TEST(HostileMounts, OnlyTheKernelsBlockDevicesCreditAVolume) {
    const HostileMounts hostile("/home/nobody/x", "Data");
    const std::vector<MountedVolume> volumes = hostile.volumes();
    // The device-mapper volume by its device number, the btrfs by the member the kernel names;
    // none of the FUSE or network mounts, whatever their source says.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0], (MountedVolume{"x", {"vda"}}));
    EXPECT_EQ(volumes[1], (MountedVolume{"Data", {"vda", "vdb"}}));
}

}  // namespace
}  // namespace quenwick::platform
