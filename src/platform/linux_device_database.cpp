#include "platform/linux_device_database.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include "core/base/name_shape.h"
#include "platform/linux_device_database_ancestors.h"
#include "platform/linux_device_database_sysfs.h"

namespace quenwick::platform {

namespace fs = std::filesystem;
using sysfs::readTrimmed;
using sysfs::startsWith;

namespace {

// Block devices that are never a disk to show: floppies, optical drives, the eMMC boot and
// RPMB areas (they look like whole disks but are hardware partitions of mmcblkN).
bool isNeverADisk(const std::string& name) {
    return NameShape::isNeverADisk(name);
}

// Software block devices; a second guard beside their place under /sys/devices/virtual.
bool isSoftwareDevice(const std::string& name) {
    return NameShape::isSoftwareDevice(name);
}

std::optional<std::uint64_t> parseUnsigned(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || ptr != text->data() + text->size()) return std::nullopt;
    return value;
}

// NVMe over TCP, RDMA and Fibre Channel: the transports that reach a controller over a network.
bool isFabricsTransport(const std::string& transport) {
    return transport == "tcp" || transport == "rdma" || transport == "fc";
}

// Root hubs carry names the kernel makes up ("xHCI Host Controller"); they are not devices the
// user plugged in.
bool isRootHub(const std::string& dir) {
    return NameShape::isUsbRootHub(std::string(sysfs::lastComponent(dir)));
}

std::optional<std::string> joined(std::optional<std::string> vendor,
                                  std::optional<std::string> model) {
    if (vendor) *vendor = sysfs::trimmed(*vendor);
    if (model) *model = sysfs::trimmed(*model);
    if (vendor && vendor->empty()) vendor.reset();
    if (model && model->empty()) model.reset();
    if (!vendor) return model;
    if (!model) return vendor;
    // Many INQUIRY answers repeat the vendor at the start of the model ("QEMU" "QEMU HARDDISK").
    if (startsWith(*model, *vendor)) return model;
    return *vendor + " " + *model;
}

}  // namespace

LinuxDeviceDatabase::LinuxDeviceDatabase(fs::path root) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(root, ec);
    root_ = ec ? root : canonical;
    sys_ = root_ / "sys";
    devices_ = sys_ / "devices";
}

UdevProperties LinuxDeviceDatabase::udev(const fs::path& blockDir) const {
    return udev(sysfs::Dir(blockDir));
}

UdevProperties LinuxDeviceDatabase::udev(const sysfs::Dir& blockDir) const {
    const auto dev = blockDir.readTrimmed("dev");
    if (!dev) return {};
    return udevEntry(*dev);
}

UdevProperties LinuxDeviceDatabase::udevEntry(const std::string& number) const {
    if (number.empty() || number.find('/') != std::string::npos) return {};
    const auto text = sysfs::read((root_.native() + "/run/udev/data/b" + number).c_str());
    return text ? parseUdevProperties(*text) : UdevProperties{};
}

std::vector<WholeDiskFacts> LinuxDeviceDatabase::wholeDisks() const {
    std::vector<WholeDiskFacts> disks;
    AncestorFacts ancestors;
    for (const std::string& name : sysfs::list(sys() / "block")) {
        if (auto facts = describe(name, ancestors)) disks.push_back(std::move(*facts));
    }
    return disks;
}

std::optional<WholeDiskFacts> LinuxDeviceDatabase::describe(const std::string& name,
                                                            AncestorFacts& ancestors) const {
    const sysfs::Dir block(sys() / "block" / name);
    // Hidden disks are the per-path nodes of an NVMe multipath head: the head is listed instead.
    if (block.readTrimmed("hidden") == "1") return std::nullopt;
    if (isNeverADisk(name)) return std::nullopt;
    // SCSI peripheral types other than disk (0), optical memory (7) and RBC (14): tapes,
    // CD/DVD drives, changers. MMC puts a word ("SD", "MMC") in the same file.
    if (const auto type = parseUnsigned(block.readTrimmed("device/type"))) {
        if (*type != 0 && *type != 7 && *type != 14) return std::nullopt;
    }

    WholeDiskFacts facts;
    facts.bsdName = name;
    // The size is always counted in 512-byte sectors. 0 means no medium (an empty card slot).
    if (const auto sectors = parseUnsigned(block.readTrimmed("size"))) {
        if (*sectors == 0) return std::nullopt;
        if (*sectors <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 512) {
            facts.sizeBytes = static_cast<std::int64_t>(*sectors * 512);
        }
    }

    const fs::path device = block.resolve(".").value_or(block.path());
    const std::string& devicePath = device.native();
    const std::string virtualDir = devices().native() + "/virtual/";
    // An NVMe multipath head lives under the virtual nvme-subsystem yet is a real disk.
    const bool underVirtual = startsWith(devicePath, virtualDir) &&
                              !startsWith(devicePath, virtualDir + "nvme-subsystem/") &&
                              !startsWith(devicePath, virtualDir + "nvme-fabrics/");
    if (underVirtual || isSoftwareDevice(name)) {
        facts.interconnect = "Virtual Interface";
        if (startsWith(name, "loop")) facts.location = "File";
        return facts;
    }

    if (startsWith(name, "nvme")) {
        describeNvme(block, device, ancestors, facts);
    } else {
        describeOther(name, block, device, ancestors, facts);
    }
    return facts;
}

void LinuxDeviceDatabase::describeNvme(const sysfs::Dir& block, const fs::path& device,
                                       AncestorFacts& ancestors, WholeDiskFacts& facts) const {
    facts.productName = block.read("device/model");
    facts.mediumType = "Solid State";

    // The controller is found through sysfs, never from the disk's name: with multipath the
    // number in nvmeXnY is the subsystem's. A head's `device` is the nvme-subsys, whose paths
    // are the controllers.
    std::optional<fs::path> controller;
    // Opened once: it is the controller itself unless the disk is a multipath head.
    const sysfs::Dir deviceDir(block, "device");
    const auto parent = deviceDir.resolve(".");
    if (parent) {
        const auto subsystem = sysfs::resolve(*parent / "subsystem");
        const std::string kind =
            subsystem ? subsystem->filename().string() : parent->parent_path().filename().string();
        if (kind == "nvme") {
            controller = parent;
        } else if (kind == "nvme-subsystem") {
            std::vector<fs::path> candidates;
            for (const std::string& path : sysfs::list(block.path() / "multipath")) {
                if (auto c = sysfs::resolve(block.path() / "multipath" / path / "device")) {
                    candidates.push_back(*c);
                }
            }
            if (candidates.empty()) {
                for (const std::string& entry : sysfs::list(*parent)) {
                    if (!NameShape::isNvmeController(entry)) continue;
                    if (auto c = sysfs::resolve(*parent / entry)) candidates.push_back(*c);
                }
            }
            int best = -1;
            for (const fs::path& c : candidates) {
                const bool live = readTrimmed(c / "state") == "live";
                const bool pcie = readTrimmed(c / "transport") == "pcie";
                const int score = (live ? 2 : 0) + (pcie ? 1 : 0);
                if (score > best) {
                    best = score;
                    controller = c;
                }
            }
        }
    }

    std::optional<sysfs::Dir> pathController;
    if (controller && controller != parent) pathController.emplace(*controller);
    const sysfs::Dir& controllerDir = pathController ? *pathController : deviceDir;
    const std::string transport = controllerDir.readTrimmed("transport").value_or("pcie");
    const std::string fabricsDir = devices().native() + "/virtual/nvme-fabrics/";
    // A controller found above is already a resolved path; only the fallback is asked again.
    const bool fabricsController =
        startsWith(controller ? controller->native()
                              : controllerDir.resolve(".").value_or(controllerDir.path()).native(),
                   fabricsDir);
    if (transport == "loop") {
        // The NVMe target's loopback: a file or another disk behind a software controller.
        facts.interconnect = "Virtual Interface";
    } else if (isFabricsTransport(transport) || fabricsController) {
        // Reached over a network: neither built in nor plugged in, so no location.
        facts.interconnect = "NVMe over Fabrics";
    } else if (transport == "pcie") {
        facts.interconnect = "PCI-Express";
        facts.location = belowRemovablePci(controller ? *controller : device, ancestors)
                             ? "External"
                             : "Internal";
    } else {
        // A controller of the machine's own chip, not on any bus (the Apple-silicon driver's
        // "apple-nvme" on arm64 Macs): built in. There is no interconnect name for that.
        facts.location = "Internal";
    }
    if (controller) facts.healthSource = "/dev/" + controller->filename().string();
    // The controller's Identify strings; the namespace's own unique id (EUI-64, NGUID or UUID).
    facts.serial = controllerDir.readTrimmed("serial");
    facts.firmware = controllerDir.readTrimmed("firmware_rev");
    facts.wwn = block.readTrimmed("wwid");
}

void LinuxDeviceDatabase::describeOther(const std::string& name, const sysfs::Dir& block,
                                        const fs::path& device, AncestorFacts& ancestors,
                                        WholeDiskFacts& facts) const {
    const UdevProperties props = udev(block);
    // Every rule below walks the same directories above the disk: listed once.
    const std::vector<std::string> above = sysfs::ancestors(device.native(), devices().native());
    const std::string bus = busOf(name, block, above, props, ancestors);
    facts.interconnect = bus;

    if (bus == "USB") {
        facts.location = usbLocation(above, ancestors);
        for (const std::string& path : above) {
            if (isRootHub(path) || !ancestors.isUsbDevice(path)) continue;
            const AncestorFacts::UsbDevice& usb = ancestors.usbDevice(path);
            if (!facts.usbBridge) facts.usbBridge = usb.bridgeIdentity;
            facts.usbDevices.push_back(usb.facts);
        }
    } else if (bus != "iSCSI" && bus != "Fibre Channel") {
        // A virtual machine's own disks are its built-in disks. Network disks (iSCSI, Fibre
        // Channel) are neither built in nor plugged in, so they carry no location.
        facts.location =
            belowRemovablePci(device.native(), above, ancestors) ? "External" : "Internal";
    }

    // Product name: udev's escaped INQUIRY/IDENTIFY strings keep the full width; sysfs cuts the
    // model at 16 characters. ATA disks answer "ATA" as vendor, which names no one.
    const bool ata = props.count("ID_ATA") && props.at("ID_ATA") == "1";
    // ATA health is read from the disk's own node: on libata (an ataN host in its path), or
    // behind a USB bridge only when udev's ata_id already got an IDENTIFY through it. Other
    // USB bridges may hang or reset on pass-through and are not asked at all.
    if (NameShape::isScsiDiskName(name) &&
        ((bus == "SATA" && onLibata(above)) || (bus == "USB" && ata))) {
        facts.healthSource = "/dev/" + name;
        // As smartctl -n standby asks it: only "auto" lets the kernel suspend the device.
        facts.runtimeSuspended =
            block.readTrimmed("device/power/control") == "auto" &&
            startsWith(block.readTrimmed("device/power/runtime_status").value_or(""), "suspend");
    }
    const auto model = udevText(props, "ID_MODEL_ENC");
    // The kernel's vendor is asked only where it decides something: an SD card and a disk udev
    // already knows as ATA have no use for it.
    const bool mmc = startsWith(name, "mmcblk");
    const auto sysVendor = mmc || ata ? std::nullopt : block.read("device/vendor");
    if (mmc) {
        facts.productName = block.read("device/name");
    } else if (ata || (sysVendor && sysfs::trimmed(*sysVendor) == "ATA")) {
        facts.productName = model ? model : block.read("device/model");
    } else {
        const auto vendor = udevText(props, "ID_VENDOR_ENC");
        facts.productName = model ? joined(vendor ? vendor : sysVendor, model)
                                  : joined(vendor ? vendor : sysVendor, block.read("device/model"));
    }
    // virtio-blk has only a hex vendor id ("0x1af4") in device/vendor; it names nothing.
    if (facts.productName && bus == "Virtio" && startsWith(*facts.productName, "0x")) {
        facts.productName.reset();
    }

    // Identity: udev's ata_id/scsi_id read IDENTIFY or the VPD pages; the kernel's wwid stands in.
    auto property = [&](const char* key) -> std::optional<std::string> {
        const auto found = props.find(key);
        if (found == props.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    facts.serial = property("ID_SERIAL_SHORT");
    facts.wwn = property("ID_WWN_WITH_EXTENSION");
    if (!facts.wwn) facts.wwn = property("ID_WWN");
    if (!facts.wwn) facts.wwn = block.readTrimmed("device/wwid");
    facts.firmware = property("ID_REVISION");
    if (!facts.firmware) facts.firmware = block.readTrimmed("device/rev");

    // Medium: IDENTIFY's rotation rate is exact (and passes SAT bridges); the queue flag is 1
    // for anything that does not say otherwise, so it proves rotation only for SATA and SAS.
    const auto rpm = parseUnsigned(props.count("ID_ATA_ROTATION_RATE_RPM")
                                       ? std::optional(props.at("ID_ATA_ROTATION_RATE_RPM"))
                                       : std::nullopt);
    const auto rotational = block.readTrimmed("queue/rotational");
    if (rpm) {
        facts.mediumType = *rpm == 0 ? "Solid State" : "Rotational";
    } else if (rotational == "0") {
        facts.mediumType = "Solid State";
    } else if (rotational == "1" && (bus == "SATA" || bus == "SAS")) {
        facts.mediumType = "Rotational";
    }
}

std::string LinuxDeviceDatabase::busOf(const std::string& name, const sysfs::Dir& block,
                                       const std::vector<std::string>& ancestors,
                                       const UdevProperties& props, AncestorFacts& facts) const {
    // Every USB device hangs below its bus's root hub (usbN), so only a path through one is
    // asked about each of its directories; that costs a few reads per directory, which on a
    // machine of SATA and SAS disks came to most of the scan.
    if (std::any_of(ancestors.begin(), ancestors.end(), isRootHub)) {
        for (const std::string& dir : ancestors) {
            if (facts.isUsbInterface(dir) || facts.isUsbDevice(dir)) return "USB";
        }
    }
    if (NameShape::isVirtualDiskName(name)) return "Virtio";
    if (startsWith(name, "mmcblk")) return "Secure Digital";

    // SCSI disks: the host adapter tells the transport. device is H:C:T:L.
    const auto scsi = block.resolve("device");
    const std::string hctl = scsi ? scsi->filename().string() : std::string();
    const std::string host = "host" + hctl.substr(0, hctl.find(':'));
    if (!hctl.empty() && hctl.find(':') != std::string::npos) {
        const std::string classes = sys().native() + "/class/";
        if (block.exists("device/ieee1394_id")) return "FireWire";
        if (facts.inClass(classes + "fc_host", host)) return "Fibre Channel";
        if (facts.inClass(classes + "iscsi_host", host)) return "iSCSI";
        if (facts.inClass(classes + "sas_host", host) || block.exists("device/sas_device"))
            return "SAS";
        const std::string proc =
            readTrimmed((classes + "scsi_host/" + host + "/proc_name").c_str()).value_or("");
        if (proc == "virtio_scsi" || proc == "storvsc" || proc == "vmw_pvscsi" ||
            proc == "xen-scsifront") {
            return "Virtio";
        }
        if (proc.find("ahci") != std::string::npos || proc.find("ata") != std::string::npos) {
            return "SATA";
        }
    }
    if (props.count("ID_BUS") && props.at("ID_BUS") == "ata") return "SATA";
    return "SCSI";
}

bool LinuxDeviceDatabase::onLibata(const std::vector<std::string>& ancestors) const {
    for (const std::string& dir : ancestors) {
        if (NameShape::isAtaHost(std::string(sysfs::lastComponent(dir)))) return true;
    }
    return false;
}

bool LinuxDeviceDatabase::belowRemovablePci(const std::string& device,
                                            const std::vector<std::string>& ancestors,
                                            AncestorFacts& facts) const {
    // PCI devices have `removable` only below an external-facing (Thunderbolt/USB4) port.
    auto removablePci = [&facts](const std::string& dir) { return facts.isRemovablePci(dir); };
    // The device itself first, when it lies below the devices directory.
    if (startsWith(device, devices().native() + "/") && removablePci(device)) return true;
    return std::any_of(ancestors.begin(), ancestors.end(), removablePci);
}

bool LinuxDeviceDatabase::belowRemovablePci(const fs::path& device, AncestorFacts& facts) const {
    return belowRemovablePci(device.native(), sysfs::ancestors(device.native(), devices().native()),
                             facts);
}

std::string LinuxDeviceDatabase::usbLocation(const std::vector<std::string>& ancestors,
                                             AncestorFacts& facts) const {
    // Only the USB device nearest the disk decides: desktop front panels hang off hard-wired
    // internal hubs, so a `fixed` hub higher up says nothing about the disk.
    for (const std::string& path : ancestors) {
        if (!facts.isUsbDevice(path)) continue;
        const auto& removable = facts.usbDevice(path).removable;
        if (removable == "removable") return "External";
        if (removable == "fixed") return "Internal";
        const auto connect = readTrimmed((path + "/port/connect_type").c_str());
        if (connect == "hotplug") return "External";
        if (connect == "hardwired" || connect == "not used") return "Internal";
        break;
    }
    return "External";
}

}  // namespace quenwick::platform
