// The shapes of the kernel's device names ("sda", "nvme0", "usb3", "0000:00:1f.2"), checked
// character by character. std::regex did this before: it builds each pattern through the C++
// locale's collation on first use, and the nine patterns a scan met took 40 % of the
// instructions of `quenwick --report`, more than the scan's own work.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenwick::NameShape {

enum class Chars { digits, lowercase, hex };

inline bool isOf(char c, Chars kind) {
    switch (kind) {
        case Chars::digits:
            return c >= '0' && c <= '9';
        case Chars::lowercase:
            return c >= 'a' && c <= 'z';
        case Chars::hex:
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return false;
}

inline constexpr std::size_t any = static_cast<std::size_t>(-1);

// `text` is all of one kind, between `least` and `most` characters long.
inline bool allOf(std::string_view text, Chars kind, std::size_t least = 1,
                  std::size_t most = any) {
    if (text.size() < least || text.size() > most) return false;
    for (const char c : text)
        if (!isOf(c, kind)) return false;
    return true;
}

// `text` is `prefix` followed by between `least` and `most` characters of one kind.
inline bool prefixThen(std::string_view text, std::string_view prefix, Chars kind,
                       std::size_t least = 1, std::size_t most = any) {
    return text.starts_with(prefix) && allOf(text.substr(prefix.size()), kind, least, most);
}

// Block devices that are never a disk to show: floppies, optical drives, the eMMC boot and RPMB
// areas. (fd|sr)[0-9]*|mmcblk[0-9]+(boot[0-9]+|rpmb)
inline bool isNeverADisk(std::string_view name) {
    if (prefixThen(name, "fd", Chars::digits, 0) || prefixThen(name, "sr", Chars::digits, 0))
        return true;
    if (!name.starts_with("mmcblk")) return false;
    std::size_t end = 6;
    while (end < name.size() && isOf(name[end], Chars::digits)) ++end;
    const std::string_view area = name.substr(end);
    return end > 6 && (area == "rpmb" || prefixThen(area, "boot", Chars::digits));
}

// Software block devices by name.
// (loop|ram|zram|dm-|md|nbd|rbd|drbd|bcache|ubiblock|mtdblock|zd)[0-9].*|md_.*
inline bool isSoftwareDevice(std::string_view name) {
    if (name.find_first_of("\n\r") != std::string_view::npos) return false;
    if (name.starts_with("md_")) return true;
    for (const std::string_view kind : {"loop", "ram", "zram", "dm-", "md", "nbd", "rbd", "drbd",
                                        "bcache", "ubiblock", "mtdblock", "zd"}) {
        if (name.size() > kind.size() && name.starts_with(kind) &&
            isOf(name[kind.size()], Chars::digits)) {
            return true;
        }
    }
    return false;
}

// usb[0-9]+
inline bool isUsbRootHub(std::string_view name) {
    return prefixThen(name, "usb", Chars::digits);
}

// The kernel's names of USB devices and interfaces: a root hub, a device by bus and port path, an
// interface by device, configuration and number ("usb2", "2-1.4", "2-1.4:1.0"). No other
// directory above a disk can be one, so no other is asked.
// usb[0-9]+|[0-9]+-[0-9.]+(:[0-9]+\.[0-9]+)?
inline bool isUsbDeviceName(std::string_view name) {
    if (isUsbRootHub(name)) return true;
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !allOf(name.substr(0, dash), Chars::digits)) return false;
    std::string_view rest = name.substr(dash + 1);
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view interface = rest.substr(colon + 1);
        const std::size_t dot = interface.find('.');
        if (dot == std::string_view::npos || !allOf(interface.substr(0, dot), Chars::digits) ||
            !allOf(interface.substr(dot + 1), Chars::digits))
            return false;
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) return false;
    for (const char c : rest)
        if (c != '.' && !isOf(c, Chars::digits)) return false;
    return true;
}

// nvme[0-9]+
inline bool isNvmeController(std::string_view name) {
    return prefixThen(name, "nvme", Chars::digits);
}

// sd[a-z]{1,3}
inline bool isScsiDiskName(std::string_view name) {
    return prefixThen(name, "sd", Chars::lowercase, 1, 3);
}

// (vd|xvd)[a-z]+
inline bool isVirtualDiskName(std::string_view name) {
    return prefixThen(name, "vd", Chars::lowercase) || prefixThen(name, "xvd", Chars::lowercase);
}

// ata[0-9]+
inline bool isAtaHost(std::string_view name) {
    return prefixThen(name, "ata", Chars::digits);
}

// A PCI device's sysfs name: domain (four or more hex digits), bus, device, function
// ("0000:00:1f.2", "10000:e1:00.0"). [0-9a-fA-F]{4,}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}\.[0-7]
inline bool isPciAddress(std::string_view name) {
    constexpr std::size_t tail = 8;  // ":bb:dd.f"
    if (name.size() < 4 + tail) return false;
    const std::string_view domain = name.substr(0, name.size() - tail);
    const std::string_view rest = name.substr(name.size() - tail);
    return allOf(domain, Chars::hex, 4) && rest[0] == ':' && allOf(rest.substr(1, 2), Chars::hex) &&
           rest[3] == ':' && allOf(rest.substr(4, 2), Chars::hex) && rest[6] == '.' &&
           rest[7] >= '0' && rest[7] <= '7';
}

}  // namespace quenwick::NameShape
