// The device database of a Linux system: whole disks from sysfs and the udev database, volumes
// from the mount table. Every path is read under a root directory (as lsblk --sysroot does), so
// tests read recorded trees. Health sources name device nodes of the running system (/dev/...).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/disks/device_database.h"
#include "platform/linux_device_database_sysfs.h"
#include "platform/mountinfo.h"
#include "platform/udev_database.h"

namespace quenwick::platform {

class AncestorFacts;

class LinuxDeviceDatabase : public DeviceDatabase {
  public:
    explicit LinuxDeviceDatabase(std::filesystem::path root = "/");

    std::vector<MountedVolume> mountedVolumes() const override;
    std::vector<WholeDiskFacts> wholeDisks() const override;

  private:
    const std::filesystem::path& sys() const { return sys_; }
    const std::filesystem::path& devices() const { return devices_; }
    // Properties of the block device whose sysfs directory is given (empty without udev).
    UdevProperties udev(const std::filesystem::path& blockDir) const;
    UdevProperties udev(const sysfs::Dir& blockDir) const;
    // The entry of the block device numbered "major:minor".
    UdevProperties udevEntry(const std::string& number) const;
    // `ancestors`: what the directories above the disks were found to be in this scan.
    std::optional<WholeDiskFacts> describe(const std::string& name, AncestorFacts& ancestors) const;
    void describeNvme(const sysfs::Dir& block, const std::filesystem::path& device,
                      AncestorFacts& ancestors, WholeDiskFacts& facts) const;
    void describeOther(const std::string& name, const sysfs::Dir& block,
                       const std::filesystem::path& device, AncestorFacts& ancestors,
                       WholeDiskFacts& facts) const;
    // `ancestors`: the directories above the disk's device (sysfs::ancestors).
    std::string busOf(const std::string& name, const sysfs::Dir& block,
                      const std::vector<std::string>& ancestors, const UdevProperties& props,
                      AncestorFacts& facts) const;
    bool belowRemovablePci(const std::filesystem::path& device, AncestorFacts& facts) const;
    bool belowRemovablePci(const std::string& device, const std::vector<std::string>& ancestors,
                           AncestorFacts& facts) const;
    // True when a libata host (ataN) lies on the disk's device path.
    bool onLibata(const std::vector<std::string>& ancestors) const;
    std::string usbLocation(const std::vector<std::string>& ancestors, AncestorFacts& facts) const;

    // Volumes: the sysfs directory of a mount's file-system device, and the disks under it.
    std::optional<std::filesystem::path> fileSystemDevice(const MountInfoEntry& mount) const;
    void collectWholeDisks(const std::filesystem::path& blockDir, int depth,
                           std::vector<std::string>& disks) const;
    void collectWholeDisks(const std::string& blockDir, int depth,
                           std::vector<std::string>& disks) const;
    std::vector<std::filesystem::path> btrfsMembers(const std::filesystem::path& blockDir) const;

    std::filesystem::path root_;
    // root_/sys and root_/sys/devices, made once: every disk asks for them several times.
    std::filesystem::path sys_;
    std::filesystem::path devices_;
};

}  // namespace quenwick::platform
