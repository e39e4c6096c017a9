// The helper's node checks over a built tree: only the node the kernel names NAME passes, and
// nothing is opened to find out.
#include "helper/helper_node.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "temp_dir.h"

namespace quenwick::testing {
namespace {

namespace fs = std::filesystem;

// Builds a fake root for each test: one ATA disk, one USB disk and one virtio disk under
// sys/devices with sys/class/block links, an NVMe controller under sys/class/nvme only, an empty
// dev directory and an empty udev data directory. Each test then adds the nodes and records it
// needs.
class HelperNode : public ::testing::Test {
  protected:
    void SetUp() override {
        // mknod of block and character nodes needs root, so without it every test in the fixture
        // is skipped rather than failed.
        if (::geteuid() != 0) GTEST_SKIP() << "device nodes need root to create";
        root = dir.path("root");
        // sda hangs off an ata host, sdb off a USB port and sdc off virtio, with numbers 8:0, 8:16
        // and 8:32. Only sdc has neither libata nor USB in its chain.
        disk("sda", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "8:0");
        disk("sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "8:16");
        disk("sdc", "pci0000:00/0000:00:05.0/virtio2/host2/target2:0:0/2:0:0:0", "8:32");
        // nvme0 is given only a class entry with 259:0 and no block directory, as a controller
        // rather than a namespace.
        fs::create_directories(root + "/sys/class/nvme/nvme0");
        write("sys/class/nvme/nvme0/dev", "259:0\n");
        fs::create_directories(root + "/dev");
        fs::create_directories(root + "/run/udev/data");
    }

    // Writes the disk's dev file under its parent's block directory and links sys/class/block/NAME
    // to it, the layout the checks follow to find a disk's number and its host.
    void disk(const std::string& name, const std::string& parent, const std::string& devnum) {
        const std::string block = "sys/devices/" + parent + "/block/" + name;
        fs::create_directories(root + "/" + block);
        write(block + "/dev", devnum + "\n");
        fs::create_directories(root + "/sys/class/block");
        // The target is relative, so from root/sys/class/block it resolves to root/sys/devices
        // inside the fake tree and never to the host's own /sys.
        fs::create_symlink("../../devices/" + parent + "/block/" + name,
                           root + "/sys/class/block/" + name);
    }
    void write(const std::string& relative, const std::string& text) {
        dir.write("root/" + relative, text);
    }
    // An ASSERT in a void helper returns only from the helper, so a failed mknod is reported but
    // the calling test carries on.
    void node(const std::string& name, mode_t type, unsigned major_no, unsigned minor_no) {
        ASSERT_EQ(
            ::mknod((root + "/dev/" + name).c_str(), type | 0600, makedev(major_no, minor_no)), 0);
    }
    // The path buffer and the expected number are filled by the call but ignored here. Only the
    // errno-style result is checked: 0 passes, ENOENT for no node, ENODEV for the wrong node.
    int check(const std::string& name) {
        char path[512];
        dev_t expected = 0;
        return qw_helper_check_node(root.c_str(), name.c_str(), path, sizeof path, &expected);
    }

    TempDir dir;
    std::string root;
};

// Only control "auto" with runtime_status "suspended" or "suspending" counts as suspended. An "on"
// control means 0 even when the status says suspended.
TEST_F(HelperNode, RuntimeSuspendIsAskedOfTheDiskItself) {
    const std::string power = "sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/";
    fs::create_directories(root + "/" + power + "block/sda/device/power");
    // The power directory exists but neither file does, so nothing can be read and the answer is
    // 0.
    EXPECT_EQ(qw_helper_runtime_suspended(root.c_str(), "sda"), 0) << "no power files";
    struct Case {
        const char* control;
        const char* state;
        int suspended;
    };
    for (const Case& c : {Case{"auto\n", "suspended\n", 1}, Case{"auto\n", "suspending\n", 1},
                          Case{"auto\n", "active\n", 0}, Case{"on\n", "suspended\n", 0}}) {
        write(power + "block/sda/device/power/control", c.control);
        write(power + "block/sda/device/power/runtime_status", c.state);
        EXPECT_EQ(qw_helper_runtime_suspended(root.c_str(), "sda"), c.suspended)
            << c.control << c.state;
    }
    // The helper is never asked about nvme0, and a name with a path in it gets 0 rather than being
    // followed.
    EXPECT_EQ(qw_helper_runtime_suspended(root.c_str(), "nvme0"), 0) << "ATA disks only";
    EXPECT_EQ(qw_helper_runtime_suspended(root.c_str(), "../sda"), 0);
}

TEST_F(HelperNode, TheKernelsOwnNodesPass) {
    node("sda", S_IFBLK, 8, 0);
    node("nvme0", S_IFCHR, 259, 0);
    EXPECT_EQ(check("sda"), 0);
    EXPECT_EQ(check("nvme0"), 0);
    // sdd has neither a node nor a sysfs entry, which gives ENOENT rather than ENODEV.
    EXPECT_EQ(check("sdd"), ENOENT);
}

TEST_F(HelperNode, AnythingElseIsRefused) {
    node("sda-real", S_IFBLK, 8, 0);
    // The check looks at the name itself without following it, so a link to a correct 8:0 block
    // node is still refused.
    fs::create_symlink("sda-real", root + "/dev/sda");
    EXPECT_EQ(check("sda"), ENODEV) << "a symlink, even to the right node";
    fs::remove(root + "/dev/sda");
    // 8:16 is sdb's number in sysfs, so a block node named sda with it is refused.
    node("sda", S_IFBLK, 8, 16);
    EXPECT_EQ(check("sda"), ENODEV) << "another disk's number";
    fs::remove(root + "/dev/sda");
    node("sda", S_IFCHR, 8, 0);
    EXPECT_EQ(check("sda"), ENODEV) << "a character device";
    fs::remove(root + "/dev/sda");
    write("dev/sda", "");
    EXPECT_EQ(check("sda"), ENODEV) << "a regular file";
    fs::remove(root + "/dev/sda");
    // This block node is left in place; the sda checks below do not look at it.
    node("nvme0", S_IFBLK, 259, 0);
    EXPECT_EQ(check("nvme0"), ENODEV) << "NVMe controllers are character devices";

    node("sda", S_IFBLK, 8, 0);
    // The owner becomes uid 1000 with gid 0, so only the owner differs from a passing node.
    ASSERT_EQ(::chown((root + "/dev/sda").c_str(), 1000, 0), 0);
    EXPECT_EQ(check("sda"), ENODEV) << "not owned by root";
    fs::remove(root + "/dev/sda");
    node("sda", S_IFBLK, 8, 0);
    // A partition file in sda's own sysfs directory makes it a partition, even though its node and
    // number match.
    write("sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda/partition",
          "1\n");
    EXPECT_EQ(check("sda"), ENODEV) << "a partition";
}

// A USB disk passes only when its udev record, found at run/udev/data/b<major>:<minor>, says
// ID_ATA=1. A disk on any other host is refused whatever its record says.
TEST_F(HelperNode, UsbDisksOnlyWithIdAtaAndNeverOtherHosts) {
    node("sdb", S_IFBLK, 8, 16);
    node("sdc", S_IFBLK, 8, 32);
    EXPECT_EQ(check("sdb"), ENODEV) << "no udev record";
    // ID_ATA=0 is not enough, even with ID_BUS=usb.
    write("run/udev/data/b8:16", "E:ID_BUS=usb\nE:ID_ATA=0\n");
    EXPECT_EQ(check("sdb"), ENODEV);
    write("run/udev/data/b8:16", "E:ID_BUS=usb\nE:ID_ATA=1\nE:ID_TYPE=disk\n");
    EXPECT_EQ(check("sdb"), 0);
    write("run/udev/data/b8:32", "E:ID_ATA=1\n");
    EXPECT_EQ(check("sdc"), ENODEV) << "neither libata nor USB";
}

}  // namespace
}  // namespace quenwick::testing
