// A scan of a machine with 64 disks, read from a recorded-style tree (the layout of
// tests/fixtures/sysroot) that is written once into a temporary directory: 24 NVMe drives, 24
// SATA disks behind AHCI and 16 USB enclosures, half of them behind an external hub. The same
// tree with 4 disks (2 NVMe, 1 SATA, 1 USB behind a hub) tells whether the scan grows linearly.
// Each disk has a mounted partition with a label. Health reads are faked so only our own work is
// timed: sysfs walks, udev entries, the mount table and the scanner's rules.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/disks/disk_scanner.h"
#include "platform/linux_device_database.h"

namespace {

using namespace quenwick;
namespace fs = std::filesystem;

// Disk counts per kind of connection. The total is what a scan of the tree must return before it
// is timed.
struct Mix {
    int nvme, sata, usb;
    int total() const { return nvme + sata + usb; }
};
// 64 disks, against 4 in the small mix, to see whether scan time grows in proportion.
constexpr Mix kLarge{24, 24, 16};
constexpr Mix kSmall{2, 1, 1};

// Creates missing parent directories and replaces any earlier content. The temporary stream is
// flushed and closed at the end of the statement.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// std::filesystem::create_symlink throws if the path already exists, so a tree can only be built
// once into a fresh directory.
void link(const fs::path& at, const fs::path& target) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

// sda ... sdz, sdaa, sdab, ... as the kernel names SCSI disks.
std::string scsiName(int index) {
    // A bijective base-26 count. Index 0 gives n=1, which is 'a' (sda). Index 25 gives 'z' (sdz).
    // Index 26 gives n=27: first 'a', then n=1 adds another 'a', giving sdaa.
    std::string suffix;
    for (int n = index + 1; n > 0; n = (n - 1) / 26) {
        suffix.insert(suffix.begin(), static_cast<char>('a' + (n - 1) % 26));
    }
    return "sd" + suffix;
}

// The sd driver's block numbers: 16 disks per major (8, then 65 to 71), 16 minors per disk.
int scsiMajor(int index) {
    // Index 15 maps to 8, 16 to 31 map to 65, and 32 maps to 66. The large mix uses SCSI indexes 0
    // to 39, so majors 8, 65 and 66.
    return index < 16 ? 8 : 65 + (index - 16) / 16;
}
int scsiMinor(int index) {
    // Index 17 gives minor 16. The partition takes minor+1, so it never collides with the next
    // disk.
    return (index % 16) * 16;
}

// Writes a fake sysfs, udev database and mount table under a root directory. Each disk appends its
// own mount line, which is why build writes mountinfo only after all disks exist.
class Tree {
  public:
    Tree(fs::path root, Mix mix) : root_(std::move(root)), mix_(mix) {}

    void build() {
        for (int i = 0; i < mix_.nvme; ++i) nvme(i);
        for (int i = 0; i < mix_.sata; ++i) sata(i);
        for (int i = 0; i < mix_.usb; ++i) usb(i);
        put(root_ / "proc/self/mountinfo", mountinfo_);
    }

  private:
    fs::path sys() const { return root_ / "sys"; }

    // Links the disk and its first partition into /sys/block and /sys/dev/block, writes its
    // size and rotation flag and mounts the partition.
    void disk(const std::string& name, const fs::path& blockDir, int major, int minor,
              unsigned long long sectors, bool rotational, const std::string& part) {
        // Links are relative to sys, so the tree still resolves when it is read from its temporary
        // root. From sys/block, a single ".." reaches sys.
        const fs::path rel = fs::relative(blockDir, sys());
        link(sys() / "block" / name, ".." / rel);
        put(blockDir / "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
        put(blockDir / "size", std::to_string(sectors) + "\n");
        put(blockDir / "queue/rotational", rotational ? "1\n" : "0\n");
        const std::string partName = name + part;
        const std::string number = std::to_string(major) + ":" + std::to_string(minor + 1);
        put(blockDir / partName / "dev", number + "\n");
        put(blockDir / partName / "partition", "1\n");
        // sys/dev/block/<major:minor> lies two levels below sys, hence "../..".
        link(sys() / "dev/block" / number, "../.." / rel / partName);
        // Keyed by the partition's numbers. The label is encoded with \x20 for the space, giving
        // labels such as "Data nvme0n1".
        put(root_ / "run/udev/data" / ("b" + number),
            "E:ID_FS_TYPE=ext4\nE:ID_FS_LABEL_ENC=Data\\x20" + name + "\n");
        // Mount ids start at 100 and peer groups at 40, so every line is distinct. Each partition
        // is mounted at /media/<partition>.
        mountinfo_ += std::to_string(100 + mounts_) + " 28 " + number + " / /media/" + partName +
                      " rw,relatime shared:" + std::to_string(40 + mounts_) + " - ext4 /dev/" +
                      partName + " rw\n";
        ++mounts_;
    }

    void nvme(int i) {
        const std::string ctrl = "nvme" + std::to_string(i);
        char slot[32];
        // Each controller gets its own PCI bus, 0x10+i: i=0 gives 0000:10:00.0, and the 24th drive
        // gives 0000:27:00.0.
        std::snprintf(slot, sizeof slot, "0000:%02x:00.0", 0x10 + i);
        const fs::path controller =
            sys() / "devices/pci0000:00/0000:00:1d.0" / slot / "nvme" / ctrl;
        put(controller / "model", "Samsung SSD 980 PRO 1TB                 \n");
        put(controller / "transport", "pcie\n");
        put(controller / "state", "live\n");
        const std::string name = ctrl + "n1";
        const fs::path block = controller / name;
        // Seen from the namespace directory, two levels up and back down lands on the controller
        // directory.
        link(block / "device", "../../" + ctrl);
        // NVMe uses major 259 with minors i*4, so drive 1 has 259:4 and its partition 259:5.
        disk(name, block, 259, i * 4, 1953525168ULL, false, "p1");
    }

    void sata(int i) {
        // SCSI host numbers follow the SATA index. USB hosts continue from mix_.sata, so the two
        // never share a host.
        const int host = i;
        const std::string hctl = std::to_string(host) + ":0:0:0";
        const fs::path target = sys() / "devices/pci0000:00/0000:00:17.0" /
                                ("ata" + std::to_string(i + 1)) / ("host" + std::to_string(host)) /
                                ("target" + std::to_string(host) + ":0:0") / hctl;
        put(target / "vendor", "ATA     \n");
        put(target / "model", "WDC WD40EFRX-68N\n");
        put(target / "type", "0\n");
        put(sys() / "class/scsi_host" / ("host" + std::to_string(host)) / "proc_name", "ahci\n");
        const std::string name = scsiName(i);
        const fs::path block = target / "block" / name;
        // From target/block/<name>, three levels up is the directory holding the hctl directory,
        // so the link resolves to the SCSI device itself.
        link(block / "device", "../../../" + hctl);
        const int major = scsiMajor(i);
        const int minor = scsiMinor(i);
        // The udev entry is keyed by the whole disk's numbers. The rotation rate alternates
        // between 5400 for odd i and 0 for even i, while the sysfs rotational flag passed below is
        // 1 for every SATA disk.
        put(root_ / "run/udev/data" / ("b" + std::to_string(major) + ":" + std::to_string(minor)),
            "E:ID_ATA=1\nE:ID_BUS=ata\nE:ID_MODEL_ENC=WDC\\x20WD40EFRX-68N32N0\\x20\\x20\n"
            "E:ID_ATA_ROTATION_RATE_RPM=" +
                std::string(i % 2 ? "5400" : "0") + "\n");
        disk(name, block, major, minor, 7814037168ULL, true, "1");
    }

    void usbDevice(const fs::path& dir, const std::string& cls, const std::string& maker,
                   const std::string& product, const std::string& removable) {
        // Every USB device here shares one vendor id and differs only by class, maker, product and
        // removable flag.
        put(dir / "uevent", "DEVTYPE=usb_device\n");
        put(dir / "bDeviceClass", cls + "\n");
        put(dir / "idVendor", "0bda\n");
        put(dir / "manufacturer", maker + "\n");
        put(dir / "product", product + "\n");
        put(dir / "removable", removable + "\n");
    }

    void usb(int i) {
        const fs::path rootHub = sys() / "devices/pci0000:00/0000:00:14.0/usb2";
        // The root hub's attributes are written once, with the first USB disk.
        if (i == 0)
            usbDevice(rootHub, "09", "Linux 6.1.0 xhci-hcd", "xHCI Host Controller", "unknown");
        // Even disks hang off a hub in port 1 (four per hub), odd ones sit in a port of their own.
        fs::path parent = rootHub;
        std::string port;
        // Even i shares a hub, four disks per hub: i=0, 2, 4, 6 sit at ports 2-1.1 to 2-1.4 and
        // i=8 starts hub 2-2. Odd i gets its own root port: i=1 gives 2-5, and i=15 gives 2-12.
        if (i % 2 == 0) {
            const std::string hub = "2-" + std::to_string(1 + i / 8);
            parent = rootHub / hub;
            // A hub's own attributes are written only with its first disk.
            if (i % 8 == 0) usbDevice(parent, "09", "Genesys Logic", "USB3.1 Hub", "removable");
            port = hub + "." + std::to_string(1 + (i / 2) % 4);
        } else {
            port = "2-" + std::to_string(5 + i / 2);
        }
        const fs::path enclosure = parent / port;
        usbDevice(enclosure, "00", "Samsung", "Portable SSD T7", "removable");
        const fs::path interface = enclosure / (port + ":1.0");
        put(interface / "uevent", "DEVTYPE=usb_interface\n");
        put(interface / "bInterfaceClass", "08\n");
        // USB disks continue the SCSI numbering after the SATA ones: in the large mix, the first
        // USB disk is index 24, which is sdy with major 65.
        const int host = mix_.sata + i;
        const std::string hctl = std::to_string(host) + ":0:0:0";
        const fs::path target = interface / ("host" + std::to_string(host)) /
                                ("target" + std::to_string(host) + ":0:0") / hctl;
        put(target / "vendor", "Samsung \n");
        put(target / "model", "PSSD T7         \n");
        put(target / "type", "0\n");
        const std::string name = scsiName(mix_.sata + i);
        const fs::path block = target / "block" / name;
        link(block / "device", "../../../" + hctl);
        const int major = scsiMajor(mix_.sata + i);
        const int minor = scsiMinor(mix_.sata + i);
        put(root_ / "run/udev/data" / ("b" + std::to_string(major) + ":" + std::to_string(minor)),
            "E:ID_BUS=usb\nE:ID_VENDOR_ENC=Samsung\\x20\nE:ID_MODEL_ENC=PSSD\\x20T7\\x20\\x20\n");
        disk(name, block, major, minor, 1953525168ULL, false, "1");
    }

    fs::path root_;
    Mix mix_;
    // Starts with the sysfs and proc mounts, which are not disks, before any disk line is
    // appended.
    std::string mountinfo_ =
        "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
        "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw\n";
    int mounts_ = 0;
};

// Touches no device. A disk with no health source is reported as unsupported for its connection,
// and every other disk gets the same fixed reading.
ReadOutcome fakeHealth(const std::optional<std::string>& source, const Connection& connection) {
    if (!source) return ReadOutcome::unreadable(UnreadableReason::notSupported(connection));
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.percentageUsed = 3;
    r.temperatureCelsius = 41;
    r.dataUnitsWritten = {123456789, 0};
    r.powerOnHours = {1204, 0};
    return ReadOutcome::read(r);
}

// root stays empty when mkdtemp fails, and callers check that. The destructor removes the whole
// tree, ignoring errors.
struct TempTree {
    fs::path root;
    explicit TempTree(Mix mix = kLarge) {
        std::string pattern = (fs::temp_directory_path() / "qwk-scan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root = pattern;
            Tree(root, mix).build();
        }
    }
    ~TempTree() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

void scanDisks(benchmark::State& state, Mix mix) {
    // The tree is built once, outside the timed loop.
    const TempTree tree(mix);
    if (tree.root.empty()) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const platform::LinuxDeviceDatabase database(tree.root);
    // One untimed scan checks that the tree is read as the mix intends, so the figure never comes
    // from a tree that was read only in part.
    std::size_t found = DiskScanner::scan(database, fakeHealth).size();
    if (found != static_cast<std::size_t>(mix.total())) {
        state.SkipWithError(("the tree gave " + std::to_string(found) + " disks").c_str());
        return;
    }
    std::vector<DiskInfo> disks;
    for (auto _ : state) {
        // The last result is kept for the counters after the loop.
        disks = DiskScanner::scan(database, fakeHealth);
        benchmark::DoNotOptimize(disks);
    }
    // What the tree was read as, so a change that stops reading part of it shows here.
    double usb = 0, withVolume = 0, withHub = 0, read = 0;
    for (const DiskInfo& d : disks) {
        // Each bool adds 0 or 1. In the large mix, USB should be 16 and behind_hub 8, since only
        // even USB disks sit behind a hub.
        usb += d.connection == Connection::usb();
        withVolume += !d.volumeNames.empty();
        withHub += d.usbHubName.has_value();
        read += d.outcome.isRead();
    }
    state.counters["disks"] = static_cast<double>(disks.size());
    state.counters["usb"] = usb;
    state.counters["behind_hub"] = withHub;
    state.counters["with_volume"] = withVolume;
    state.counters["health_read"] = read;
}

void Scan64Disks(benchmark::State& state) {
    scanDisks(state, kLarge);
}
BENCHMARK(Scan64Disks)->Unit(benchmark::kMillisecond);

void Scan4Disks(benchmark::State& state) {
    scanDisks(state, kSmall);
}
BENCHMARK(Scan4Disks)->Unit(benchmark::kMillisecond);

// The two halves of the device database on their own, to see which one a regression is in.
void WholeDisks64(benchmark::State& state) {
    // Uses the large mix, and does not check whether the tree was built.
    const TempTree tree;
    const platform::LinuxDeviceDatabase database(tree.root);
    for (auto _ : state) benchmark::DoNotOptimize(database.wholeDisks());
}
BENCHMARK(WholeDisks64)->Unit(benchmark::kMillisecond);

void MountedVolumes64(benchmark::State& state) {
    const TempTree tree;
    const platform::LinuxDeviceDatabase database(tree.root);
    for (auto _ : state) benchmark::DoNotOptimize(database.mountedVolumes());
}
BENCHMARK(MountedVolumes64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
