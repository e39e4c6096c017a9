#include "platform/linux_device_database_ancestors.h"

#include <algorithm>
#include <charconv>

#include "core/base/name_shape.h"
#include "platform/linux_device_database_sysfs.h"

namespace quenwick::platform {

namespace {

bool hasDevtype(const std::optional<std::string>& text, std::string_view devtype) {
    if (!text) return false;
    const std::string wanted = "DEVTYPE=" + std::string(devtype);
    std::size_t pos = 0;
    while (pos <= text->size()) {
        std::size_t end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        if (text->compare(pos, end - pos, wanted) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// Only a directory the kernel names as a USB device or interface can be one: the SCSI host,
// target and block directories below a USB disk and the PCI ones above its host controller are
// not asked at all.
bool namedLikeUsb(const std::string& dir) {
    return NameShape::isUsbDeviceName(sysfs::lastComponent(dir));
}

}  // namespace

const std::optional<std::string>& AncestorFacts::uevent(Entry& e, const std::string& dir) {
    if (!e.ueventRead) {
        e.uevent = sysfs::read((dir + "/uevent").c_str());
        e.ueventRead = true;
    }
    return e.uevent;
}

bool AncestorFacts::isUsbDevice(const std::string& dir) {
    if (!namedLikeUsb(dir)) return false;
    Entry& e = entries_[dir];
    if (!e.device) {
        e.device = hasDevtype(uevent(e, dir), "usb_device") ||
                   (sysfs::exists((dir + "/idVendor").c_str()) &&
                    sysfs::exists((dir + "/bDeviceClass").c_str()));
    }
    return *e.device;
}

bool AncestorFacts::isUsbInterface(const std::string& dir) {
    if (!namedLikeUsb(dir)) return false;
    Entry& e = entries_[dir];
    if (!e.interface) {
        e.interface = hasDevtype(uevent(e, dir), "usb_interface") ||
                      sysfs::exists((dir + "/bInterfaceClass").c_str());
    }
    return *e.interface;
}

const AncestorFacts::UsbDevice& AncestorFacts::usbDevice(const std::string& dir) {
    Entry& e = entries_[dir];
    if (!e.usb) {
        const sysfs::Dir d(dir);
        UsbDevice usb;
        usb.facts.vendorName = d.read("manufacturer");
        usb.facts.productName = d.read("product");
        const auto cls = d.readTrimmed("bDeviceClass");
        if (cls && !cls->empty()) {
            int value = 0;
            const auto [ptr, ec] =
                std::from_chars(cls->data(), cls->data() + cls->size(), value, 16);
            if (ec == std::errc() && ptr == cls->data() + cls->size())
                usb.facts.deviceClass = value;
        }
        // What tells one USB bridge from another: its ids, its serial (many bridges have none,
        // or all the same one) and the port it is plugged into.
        usb.bridgeIdentity = d.readTrimmed("idVendor").value_or("?") + ":" +
                             d.readTrimmed("idProduct").value_or("?") + " " +
                             d.readTrimmed("serial").value_or("-") + " " +
                             std::string(sysfs::lastComponent(dir));
        usb.removable = d.readTrimmed("removable");
        e.usb = std::move(usb);
    }
    return *e.usb;
}

bool AncestorFacts::isRemovablePci(const std::string& dir) {
    if (!sysfs::isPciAddress(std::string(sysfs::lastComponent(dir)))) return false;
    Entry& e = entries_[dir];
    if (!e.removablePci)
        e.removablePci = sysfs::readTrimmed((dir + "/removable").c_str()) == "removable";
    return *e.removablePci;
}

bool AncestorFacts::inClass(const std::string& classDir, const std::string& name) {
    auto it = classes_.find(classDir);
    if (it == classes_.end()) it = classes_.emplace(classDir, sysfs::list(classDir)).first;
    if (!std::binary_search(it->second.begin(), it->second.end(), name)) return false;
    // Listed is not yet there: a link whose device has gone does not count.
    return sysfs::exists((classDir + "/" + name).c_str());
}

}  // namespace quenwick::platform
