// What the directories above the disks are, each asked once in a scan: disks behind one
// controller, host adapter or hub share those above it, and every question is a file looked up
// through the whole device path. Lives for one list of whole disks, so nothing is kept between
// scans.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/disks/device_database.h"

namespace quenwick::platform {

class AncestorFacts {
  public:
    // A USB device as it reports itself, read once.
    struct UsbDevice {
        UsbDeviceFacts facts;
        // WholeDiskFacts::usbBridge when this device is the one nearest a disk.
        std::string bridgeIdentity;
        std::optional<std::string> removable;  // trimmed
    };

    bool isUsbDevice(const std::string& dir);
    bool isUsbInterface(const std::string& dir);
    const UsbDevice& usbDevice(const std::string& dir);
    // A PCI device whose `removable` reads "removable": it sits below an external-facing
    // (Thunderbolt/USB4) port.
    bool isRemovablePci(const std::string& dir);
    // `classDir`/`name` exists (a SCSI host in fc_host, iscsi_host or sas_host): each class
    // directory is listed once, where asking every disk's host stat three paths.
    bool inClass(const std::string& classDir, const std::string& name);

  private:
    struct Entry {
        bool ueventRead = false;
        std::optional<std::string> uevent;
        std::optional<bool> device;
        std::optional<bool> interface;
        std::optional<bool> removablePci;
        std::optional<UsbDevice> usb;
    };
    const std::optional<std::string>& uevent(Entry& e, const std::string& dir);
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, std::vector<std::string>, std::less<>> classes_;
};

}  // namespace quenwick::platform
