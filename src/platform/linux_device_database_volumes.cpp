#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <set>

#include "core/text/l10n.h"
#include "platform/linux_device_database.h"
#include "platform/linux_device_database_sysfs.h"

namespace quenwick::platform {

namespace fs = std::filesystem;
using sysfs::startsWith;

namespace {

// Volumes are found by walking partitions, device-mapper and md members down to the disks.
// Stacks are a few levels deep; the bound stops a looping tree.
constexpr int kMaxStackDepth = 32;

// File systems that hold no user data on a disk (the list GLib keeps for the same purpose).
bool isSystemFileSystem(const std::string& type) {
    static const std::set<std::string> types = {
        "auto",       "autofs",     "autofs4",   "binfmt_misc",     "bpf",         "cgroup",
        "cgroup2",    "configfs",   "debugfs",   "devfs",           "devpts",      "devtmpfs",
        "ecryptfs",   "efivarfs",   "fusectl",   "hugetlbfs",       "mqueue",      "nfsd",
        "nsfs",       "overlay",    "proc",      "pstore",          "ramfs",       "rootfs",
        "rpc_pipefs", "securityfs", "selinuxfs", "squashfs",        "swap",        "sysfs",
        "tmpfs",      "tracefs",    "usbfs",     "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse",
        "fuse.lxcfs", "erofs"};
    return types.count(type) > 0;
}

// Mount points of the system's own file systems, hidden as GNOME hides them; "/" and "/home"
// stay, since they are where a user's data lives.
bool isShownMountPoint(const std::string& target) {
    if (target == "/" || target == "/home") return true;
    static const std::set<std::string> systemPaths = {"/bin",
                                                      "/boot",
                                                      "/compat/linux/proc",
                                                      "/compat/linux/sys",
                                                      "/dev",
                                                      "/etc",
                                                      "/lib",
                                                      "/lib64",
                                                      "/libexec",
                                                      "/live/cow",
                                                      "/live/image",
                                                      "/media",
                                                      "/mnt",
                                                      "/net",
                                                      "/opt",
                                                      "/proc",
                                                      "/rescue",
                                                      "/root",
                                                      "/sbin",
                                                      "/srv",
                                                      "/sys",
                                                      "/tmp",
                                                      "/usr",
                                                      "/usr/X11R6",
                                                      "/usr/local",
                                                      "/usr/obj",
                                                      "/usr/ports",
                                                      "/usr/src",
                                                      "/usr/xobj",
                                                      "/var",
                                                      "/var/crash",
                                                      "/var/local",
                                                      "/var/log",
                                                      "/var/log/audit",
                                                      "/var/mail",
                                                      "/var/run",
                                                      "/var/tmp",
                                                      "/run",
                                                      "/snap"};
    if (systemPaths.count(target)) return false;
    for (const char* prefix : {"/dev/", "/proc/", "/sys/", "/boot/", "/var/", "/snap/"}) {
        if (startsWith(target, prefix)) return false;
    }
    if (startsWith(target, "/run/") && !startsWith(target, "/run/media/")) return false;
    if (target.find("/.") != std::string::npos) return false;
    return true;
}

std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::vector<MountedVolume> LinuxDeviceDatabase::mountedVolumes() const {
    const auto text = sysfs::read(root_ / "proc/self/mountinfo", 16 * 1024 * 1024);
    if (!text) return {};
    std::vector<MountInfoEntry> shown;
    for (MountInfoEntry& e : parseMountInfo(*text)) {
        if (isSystemFileSystem(e.fsType) || startsWith(e.source, "/dev/loop")) continue;
        if (!isShownMountPoint(e.target)) continue;
        shown.push_back(std::move(e));
    }

    // One volume per file system: bind mounts and subvolumes repeat it. Prefer the mount of its
    // top directory, else the shortest mount point; keep the place of the first mount.
    auto keyOf = [](const MountInfoEntry& e) {
        return e.major != 0 ? std::to_string(e.major) + ":" + std::to_string(e.minor)
                            : e.fsType + "\n" + e.source;
    };
    std::vector<std::string> order;
    std::map<std::string, MountInfoEntry> chosen;
    for (const MountInfoEntry& e : shown) {
        const std::string key = keyOf(e);
        auto it = chosen.find(key);
        if (it == chosen.end()) {
            order.push_back(key);
            chosen.emplace(key, e);
            continue;
        }
        const MountInfoEntry& best = it->second;
        const bool bestTop = best.root == "/";
        const bool top = e.root == "/";
        if ((top && !bestTop) || (top == bestTop && e.target.size() < best.target.size())) {
            it->second = e;
        }
    }

    std::vector<MountedVolume> volumes;
    for (const std::string& key : order) {
        const MountInfoEntry& e = chosen.at(key);
        const auto fsDevice = fileSystemDevice(e);
        if (!fsDevice) continue;
        MountedVolume volume;
        collectWholeDisks(*fsDevice, 0, volume.wholeDisks);
        if (e.fsType == "btrfs") {
            for (const fs::path& member : btrfsMembers(*fsDevice)) {
                collectWholeDisks(member, 0, volume.wholeDisks);
            }
        }
        if (volume.wholeDisks.empty()) continue;
        // The mount names the device by number, which is what the udev entry is named by; the
        // device's `dev` says the same.
        const UdevProperties props =
            e.major != 0 ? udevEntry(std::to_string(e.major) + ":" + std::to_string(e.minor))
                         : udev(*fsDevice);
        const auto label = udevText(props, "ID_FS_LABEL_ENC");
        if (label && !label->empty()) {
            volume.displayName = label;
        } else if (e.target == "/") {
            volume.displayName = L10n::text("volume.root");
        } else {
            volume.displayName = lastComponent(e.target);
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<fs::path> LinuxDeviceDatabase::fileSystemDevice(const MountInfoEntry& mount) const {
    auto byNumber = [this](unsigned ma, unsigned mi) {
        return sysfs::resolve(sys().native() + "/dev/block/" + std::to_string(ma) + ":" +
                              std::to_string(mi));
    };
    // The kernel's own device number says which block device holds the file system.
    if (mount.major != 0) return byNumber(mount.major, mount.minor);
    // An anonymous 0:N: the file system has no block device (FUSE, NFS, CIFS, tmpfs), or it is
    // btrfs, which gives every subvolume an anonymous number and names one member device as the
    // source. Only btrfs's source is the kernel's word: a FUSE mount's source is whatever text
    // its owner chose, so any local user could have "/dev/sda", or a directory named "vda",
    // counted as a volume of that disk.
    if (mount.fsType != "btrfs") return std::nullopt;
    const std::string& source = mount.source;
    if (!startsWith(source, "/dev/")) return std::nullopt;
    for (const auto& part : fs::path(source)) {
        if (part == "." || part == "..") return std::nullopt;
    }
    const fs::path node = root_ / fs::path(source).relative_path();
    struct stat st {};
    if (::stat(node.c_str(), &st) == 0) {
        if (!S_ISBLK(st.st_mode)) return std::nullopt;
        return byNumber(major(st.st_rdev), minor(st.st_rdev));
    }
    // No node at all: a recorded tree, or a container whose /dev is not the host's. The kernel
    // named the member, so its sysfs entry of that name is the device.
    const std::string name = fs::path(source).filename().string();
    if (name.empty()) return std::nullopt;
    if (fs::path(source).parent_path() == "/dev/mapper") {
        for (const std::string& dm : sysfs::list(sys() / "block")) {
            if (sysfs::readTrimmed(sys() / "block" / dm / "dm/name") == name)
                return sysfs::resolve(sys() / "block" / dm);
        }
        return std::nullopt;
    }
    if (fs::path(source).parent_path() != "/dev") return std::nullopt;
    return sysfs::resolve(sys() / "class/block" / name);
}

void LinuxDeviceDatabase::collectWholeDisks(const fs::path& blockDir, int depth,
                                            std::vector<std::string>& disks) const {
    collectWholeDisks(blockDir.native(), depth, disks);
}

// Walked as text: each step asks a file or two of a directory and goes to its parent, and an
// fs::path made for every step was split into its components each time.
void LinuxDeviceDatabase::collectWholeDisks(const std::string& blockDir, int depth,
                                            std::vector<std::string>& disks) const {
    if (depth > kMaxStackDepth) return;
    const std::string name(sysfs::lastComponent(blockDir));
    if (sysfs::exists((blockDir + "/partition").c_str())) {
        const std::size_t slash = blockDir.rfind('/');
        collectWholeDisks(slash == std::string::npos ? std::string() : blockDir.substr(0, slash),
                          depth + 1, disks);
        return;
    }
    // Images mounted through loop devices are files, not disks.
    if (startsWith(name, "loop")) return;
    const std::vector<std::string> slaves = sysfs::list(blockDir + "/slaves");
    if (!slaves.empty()) {
        for (const std::string& slave : slaves) {
            if (auto dir = sysfs::resolve(blockDir + "/slaves/" + slave)) {
                collectWholeDisks(dir->native(), depth + 1, disks);
            }
        }
        return;
    }
    const std::string virtualDir = devices().native() + "/virtual/";
    // NVMe multipath heads and namespaces of fabrics controllers live under virtual/ yet are
    // real disks.
    if (startsWith(blockDir, virtualDir) && !startsWith(blockDir, virtualDir + "nvme-subsystem/") &&
        !startsWith(blockDir, virtualDir + "nvme-fabrics/"))
        return;
    if (!sysfs::exists((sys().native() + "/block/" + name).c_str())) return;
    if (std::find(disks.begin(), disks.end(), name) == disks.end()) disks.push_back(name);
}

std::vector<fs::path> LinuxDeviceDatabase::btrfsMembers(const fs::path& blockDir) const {
    // mountinfo names one member of a multi-device btrfs; /sys/fs/btrfs lists them all.
    const std::string name = blockDir.filename().string();
    for (const std::string& fsid : sysfs::list(sys() / "fs/btrfs")) {
        const fs::path devicesDir = sys() / "fs/btrfs" / fsid / "devices";
        const std::vector<std::string> members = sysfs::list(devicesDir);
        if (std::find(members.begin(), members.end(), name) == members.end()) continue;
        std::vector<fs::path> out;
        for (const std::string& member : members) {
            if (auto dir = sysfs::resolve(devicesDir / member)) out.push_back(*dir);
        }
        return out;
    }
    return {};
}

}  // namespace quenwick::platform
