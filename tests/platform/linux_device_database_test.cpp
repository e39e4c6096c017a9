#include "platform/linux_device_database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "core/disks/disk_scanner.h"
#include "core/text/l10n.h"
#include "platform/linux_device_database_sysfs.h"

namespace quenwick::platform {
namespace {

const std::string kFixtures = std::string(QUENWICK_FIXTURES) + "/sysroot/";

// Stands in for the probe: a disk with a controller node is refused (EACCES, as for an
// ordinary user); one without is mapped as a disk without the log.
ReadOutcome fakeRead(const std::optional<std::string>& source, const Connection& c) {
    if (source)
        return ReadOutcome::unreadable(
            UnreadableReason::failed(13, UnreadableReason::Origin::openErrno));
    if (c.kind() == Connection::Kind::usb) {
        return ReadOutcome::unreadable(UnreadableReason::usbBridge());
    }
    return ReadOutcome::unreadable(UnreadableReason::notSupported(c));
}

struct Scan {
    std::vector<DiskInfo> disks;
    std::map<std::string, std::string> sources;
};

Scan scanFixture(const std::string& name) {
    Scan s;
    const LinuxDeviceDatabase database(kFixtures + name);
    s.disks = DiskScanner::scan(database, fakeRead, &s.sources);
    return s;
}

// `bridge`: the nearest USB device's ids, serial and port, which remember a bridge that refused
// (the fixtures record idVendor only, so "?" and "-" stand for the missing product and serial).
DiskInfo withUsb(DiskInfo d, std::optional<std::string> enclosure, std::optional<std::string> hub,
                 std::string bridge) {
    d.usbEnclosureName = std::move(enclosure);
    d.usbHubName = std::move(hub);
    d.usbBridge = std::move(bridge);
    return d;
}

DiskInfo identified(DiskInfo d, std::optional<std::string> serial, std::optional<std::string> wwn,
                    std::optional<std::string> firmware) {
    d.serial = std::move(serial);
    d.wwn = std::move(wwn);
    d.firmware = std::move(firmware);
    return d;
}

const ReadOutcome refused =
    ReadOutcome::unreadable(UnreadableReason::failed(13, UnreadableReason::Origin::openErrno));
const ReadOutcome bridge = ReadOutcome::unreadable(UnreadableReason::usbBridge());

void expectDisks(const std::vector<DiskInfo>& actual, const std::vector<DiskInfo>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "disk " << i << " (" << expected[i].bsdName << ")";
    }
}

TEST(LinuxDeviceDatabase, EmulatedMachineOfTheQemuHarness) {
    const Scan s = scanFixture("qemu");
    expectDisks(s.disks, {
                             DiskInfo("nvme0n1", "QEMU NVMe Ctrl", Connection::builtIn(),
                                      2147483648, true, {"NVDATA"}, refused),
                             // On libata: read with ATA commands from its own node.
                             // Serial and firmware as udev's ata_id read them from IDENTIFY.
                             identified(DiskInfo("sda", "QEMU HARDDISK", Connection::builtIn(),
                                                 1073741824, false, {}, refused),
                                        "QM00001", std::nullopt, "2.5+"),
                             withUsb(DiskInfo("sdb", "QEMU HARDDISK", Connection::usb(), 536870912,
                                              std::nullopt, {}, bridge),
                                     "QEMU QEMU USB HARDDRIVE", "QEMU USB Hub", "abcd:? - 1-1.1"),
                         });
    // The USB disk sdb has no ID_ATA: its bridge is never sent ATA commands.
    EXPECT_EQ(s.sources,
              (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme0"}, {"sda", "/dev/sda"}}));
}

// A USB disk gets ATA commands only when udev's ata_id already got an IDENTIFY through its
// bridge (ID_ATA=1).
TEST(LinuxDeviceDatabase, UsbDiskIsAnAtaSourceOnlyWithIdAta) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qwk-usb-ata-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(kFixtures + "usb", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto sourcesWith = [&root](const std::string& record) {
        std::ofstream(root / "run/udev/data/b8:32") << record;
        std::map<std::string, std::string> sources;
        DiskScanner::scan(LinuxDeviceDatabase(root), fakeRead, &sources);
        return sources;
    };
    EXPECT_EQ(sourcesWith("E:ID_BUS=usb\nE:ID_ATA=1\n"),
              (std::map<std::string, std::string>{{"sdc", "/dev/sdc"}}));
    EXPECT_TRUE(sourcesWith("E:ID_BUS=usb\nE:ID_ATA=0\n").empty());
    EXPECT_TRUE(sourcesWith("E:ID_BUS=usb\n").empty());
    fs::remove_all(root);
}

// What the directories above the disks are is asked once per scan: a second enclosure on the
// same hub shares the hub's facts, yet keeps its own name and bridge.
TEST(LinuxDeviceDatabase, DisksBehindOneHubShareItAndKeepTheirOwnBridges) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qwk-usb-hub-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(kFixtures + "usb", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path hub = root / "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1.4";
    const auto put = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    const fs::path box = hub / "2-1.4.3";
    put(box / "uevent", "DEVTYPE=usb_device\n");
    put(box / "idVendor", "1234\n");
    put(box / "bDeviceClass", "00\n");
    put(box / "manufacturer", "Other Co\n");
    put(box / "product", "Box Two\n");
    put(box / "removable", "removable\n");
    put(box / "2-1.4.3:1.0/uevent", "DEVTYPE=usb_interface\n");
    const fs::path lun = box / "2-1.4.3:1.0/host10/target10:0:0/10:0:0:0";
    put(lun / "type", "0\n");
    put(lun / "vendor", "Other\n");
    put(lun / "model", "Disk Two\n");
    put(lun / "block/sdg/dev", "8:96\n");
    put(lun / "block/sdg/size", "2000\n");
    fs::create_directory_symlink("../../../10:0:0:0", lun / "block/sdg/device");
    fs::create_directory_symlink(fs::relative(lun / "block/sdg", root / "sys/block"),
                                 root / "sys/block/sdg");

    const std::vector<DiskInfo> disks =
        DiskScanner::scan(LinuxDeviceDatabase(root), fakeRead, nullptr);
    fs::remove_all(root);
    const auto named = [&disks](const std::string& name) {
        const auto it = std::find_if(disks.begin(), disks.end(),
                                     [&](const DiskInfo& d) { return d.bsdName == name; });
        return it == disks.end() ? DiskInfo() : *it;
    };
    const DiskInfo first = named("sdc");
    const DiskInfo second = named("sdg");
    EXPECT_EQ(first.usbEnclosureName, "Acme Box");
    EXPECT_EQ(first.usbHubName, "Hub4");
    EXPECT_EQ(first.usbBridge, "abcd:? - 2-1.4.2");
    EXPECT_EQ(first.connection, Connection::usb());
    EXPECT_EQ(second.usbEnclosureName, "Other Co Box Two");
    EXPECT_EQ(second.usbHubName, "Hub4");
    EXPECT_EQ(second.usbBridge, "1234:? - 2-1.4.3");
    EXPECT_EQ(second.connection, Connection::usb());
    EXPECT_EQ(second.productName, "Other Disk Two");
}

// A SATA disk that runtime power management suspended is left alone: even CHECK POWER MODE
// would wake it. Only "auto" lets the kernel suspend it, as smartctl -n standby reads it.
TEST(LinuxDeviceDatabase, RuntimeSuspendedSataDiskIsNotSentAnything) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("qwk-rpm-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(kFixtures + "qemu", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path power = root / "sys/block/sda/device/power";
    struct Case {
        const char* control;
        const char* status;
        bool leftAsleep;
    } cases[] = {{"auto", "suspended", true},
                 {"auto", "suspending", true},
                 {"auto", "active", false},
                 {"on", "suspended", false},
                 {nullptr, nullptr, false}};
    for (const Case& c : cases) {
        fs::remove_all(power);
        if (c.control != nullptr) {
            fs::create_directories(power);
            std::ofstream(power / "control") << c.control << "\n";
            std::ofstream(power / "runtime_status") << c.status << "\n";
        }
        std::vector<std::string> asked;
        std::mutex askedLock;  // the scan reads its disks at once
        const auto reader = [&asked, &askedLock](const std::optional<std::string>& source,
                                                 const Connection& connection) {
            const std::lock_guard lock(askedLock);
            if (source) asked.push_back(*source);
            return fakeRead(source, connection);
        };
        const auto disks = DiskScanner::scan(LinuxDeviceDatabase(root), reader);
        const std::string label = c.control ? std::string(c.control) + "/" + c.status : "none";
        ASSERT_EQ(disks.size(), 3u) << label;
        const bool sdaAsked = std::count(asked.begin(), asked.end(), "/dev/sda") > 0;
        EXPECT_EQ(sdaAsked, !c.leftAsleep) << label;
        EXPECT_EQ(disks[1].outcome,
                  c.leftAsleep ? ReadOutcome::unreadable(UnreadableReason::asleep()) : refused)
            << label;
        EXPECT_EQ(disks[0].outcome, refused) << label;  // the NVMe disk is read either way
    }
    fs::remove_all(root);
}

TEST(LinuxDeviceDatabase, LaptopNvmeAndThunderboltNvme) {
    const Scan s = scanFixture("laptop");
    expectDisks(s.disks,
                {
                    // The controller's serial (its padding trimmed), firmware and
                    // the namespace's EUI-64.
                    identified(DiskInfo("nvme0n1", "Samsung SSD 980 PRO 1TB", Connection::builtIn(),
                                        1000204886016, true,
                                        {L10n::text("volume.root"), "Home Stuff"}, refused),
                               "S6B0NL0T612345X", "eui.002538b611b2c3d4", "5B2QGXA7"),
                    DiskInfo("nvme1n1", "Extreme Pro SSD 2TB", Connection::externalPCIe(),
                             2000398934016, true, {"Travel \u65C5"}, refused),
                });
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme0"},
                                                             {"nvme1n1", "/dev/nvme1"}}));
}

TEST(LinuxDeviceDatabase, UsbBridgesHubsAndCardReader) {
    const Scan s = scanFixture("usb");
    expectDisks(
        s.disks,
        {
            // A reader on a hard-wired port is inside the computer; its empty slot is no disk.
            DiskInfo(
                "sde", "Generic- SD/MMC", Connection::builtIn(), 32010928128, std::nullopt, {},
                ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::builtIn()))),
            withUsb(DiskInfo("sdc", "Samsung PSSD T7", Connection::usb(), 512110190592, true,
                             {"My Stick"}, bridge),
                    "Acme Box", "Hub4", "abcd:? - 2-1.4.2"),
            // The bridge has no names: the hub above is the enclosure; the root hub is no hub.
            withUsb(DiskInfo("sdd", "Generic Flash Disk", Connection::usb(), 8053063680,
                             std::nullopt, {}, bridge),
                    "Genesys Hub7", std::nullopt, "abcd:? - 2-2.1"),
        });
    EXPECT_TRUE(s.sources.empty());
}

TEST(LinuxDeviceDatabase, VirtualMachineDisksAndSoftwareDevices) {
    const Scan s = scanFixture("vm");
    // A virtual machine's disks are its built-in disks; their reason names them virtio disks.
    const ReadOutcome noLog =
        ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::other("Virtio")));
    expectDisks(s.disks, {
                             DiskInfo("vda", std::nullopt, Connection::builtIn(), 21474836480,
                                      std::nullopt, {"Crypt Root", "data"}, noLog),
                             DiskInfo("vdb", std::nullopt, Connection::builtIn(), 0, std::nullopt,
                                      {"data"}, noLog),
                         });
}

TEST(LinuxDeviceDatabase, NvmeMultipathHead) {
    const Scan s = scanFixture("multipath");
    expectDisks(s.disks, {DiskInfo("nvme0n1", "Dual Port NVMe", Connection::builtIn(),
                                   4000787030016, true, {"fast data"}, refused)});
    // The live controller, found through the subsystem, not from the disk's name.
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme1"}}));
}

TEST(LinuxDeviceDatabase, NvmeMultipathHeadWithItsPaths) {
    // The head's multipath/ directory names the path nodes, each linked to its controller.
    const Scan s = scanFixture("multipath-paths");
    expectDisks(s.disks, {DiskInfo("nvme0n1", "Dual Port NVMe", Connection::builtIn(),
                                   4000787030016, true, {"fast data"}, refused)});
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme0"}}));
}

TEST(LinuxDeviceDatabase, PlatformNvmeControllerIsBuiltIn) {
    // Apple silicon's controller is part of the chip (transport "apple-nvme"), not on PCIe.
    const Scan s = scanFixture("apple");
    expectDisks(s.disks, {DiskInfo("nvme0n1", "APPLE SSD AP0512Z", Connection::builtIn(),
                                   500107862016, true, {L10n::text("volume.root")}, refused)});
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme0"}}));
}

TEST(LinuxDeviceDatabase, NvmeOverTcpWithoutMultipathHead) {
    // The namespace hangs under its controller in virtual/nvme-fabrics/; its volume is its own.
    const Scan s = scanFixture("fabrics");
    expectDisks(s.disks, {DiskInfo("nvme1n1", "Linux", Connection::other("NVMe over Fabrics"),
                                   107374182400, true, {"remote"}, refused)});
    EXPECT_EQ(s.sources, (std::map<std::string, std::string>{{"nvme1n1", "/dev/nvme1"}}));
}

TEST(LinuxDeviceDatabase, OnlyNetworkTransportsAreFabrics) {
    struct Case {
        const char* fixture;
        const char* disk;
        std::optional<std::string> interconnect;
        std::optional<std::string> location;
    };
    const Case cases[] = {
        {"apple", "nvme0n1", std::nullopt, "Internal"},
        {"fabrics", "nvme1n1", "NVMe over Fabrics", std::nullopt},
        {"laptop", "nvme0n1", "PCI-Express", "Internal"},
        {"laptop", "nvme1n1", "PCI-Express", "External"},
    };
    for (const auto& c : cases) {
        const LinuxDeviceDatabase database(kFixtures + c.fixture);
        bool found = false;
        for (const auto& f : database.wholeDisks()) {
            if (f.bsdName != c.disk) continue;
            found = true;
            EXPECT_EQ(f.interconnect, c.interconnect) << c.fixture << " " << c.disk;
            EXPECT_EQ(f.location, c.location) << c.fixture << " " << c.disk;
        }
        EXPECT_TRUE(found) << c.fixture << " " << c.disk;
    }
}

TEST(LinuxDeviceDatabase, RawFactsForTheScannersRules) {
    const LinuxDeviceDatabase database(kFixtures + "vm");
    std::map<std::string, WholeDiskFacts> byName;
    for (const auto& f : database.wholeDisks()) byName[f.bsdName] = f;
    // Software devices are reported, as the system knows them, for the scanner to drop.
    ASSERT_TRUE(byName.count("loop0"));
    EXPECT_EQ(byName["loop0"].interconnect, std::optional<std::string>("Virtual Interface"));
    EXPECT_EQ(byName["loop0"].location, std::optional<std::string>("File"));
    EXPECT_EQ(byName["dm-0"].interconnect, std::optional<std::string>("Virtual Interface"));
    EXPECT_EQ(byName["zram0"].interconnect, std::optional<std::string>("Virtual Interface"));
    // An optical drive is no disk at all.
    EXPECT_EQ(byName.count("sr0"), 0u);
    EXPECT_EQ(byName["vdb"].sizeBytes, std::nullopt);

    const LinuxDeviceDatabase usb(kFixtures + "usb");
    for (const auto& f : usb.wholeDisks()) {
        if (f.bsdName != "sdc") continue;
        ASSERT_EQ(f.usbDevices.size(), 3u);
        EXPECT_EQ(f.usbDevices[0], (UsbDeviceFacts{"Acme", "Box", 0}));
        EXPECT_EQ(f.usbDevices[1], (UsbDeviceFacts{std::nullopt, "Hub4", 9}));
        EXPECT_EQ(f.usbDevices[2], (UsbDeviceFacts{std::nullopt, "Root", 9}));
    }
}

TEST(LinuxDeviceDatabase, MissingRootGivesNothing) {
    const LinuxDeviceDatabase database(kFixtures + "does-not-exist");
    EXPECT_TRUE(database.wholeDisks().empty());
    EXPECT_TRUE(database.mountedVolumes().empty());
}

// The limit only guards against huge files; a file read in several pieces (the mount table of
// a busy machine) comes back whole, and one beyond the limit is cut exactly there.
TEST(LinuxDeviceDatabase, SysfsReadIsWholeUpToTheLimit) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qwk-sysfs-read-" + std::to_string(::getpid()));
    std::string text;
    for (int i = 0; text.size() < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(sysfs::read(path), text.substr(0, text.size() - 1));
    std::string cut = text.substr(0, 5000);
    if (cut.back() == '\n') cut.pop_back();
    EXPECT_EQ(sysfs::read(path, 5000), cut);
    EXPECT_EQ(sysfs::read(path, 0), "");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quenwick::platform
