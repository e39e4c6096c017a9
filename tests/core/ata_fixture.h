// ATA readings for tests, starting from what QEMU 7.2's emulated SATA disk answers (its attribute
// table, thresholds and RETURN STATUS, as recorded in the guest) and changed one value at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records/ata_reading.h"

namespace quenwick::ata_fixture {

inline constexpr std::uint16_t preFail = 0x0003;  // pre-failure, updated online
inline constexpr std::uint16_t oldAge = 0x0032;   // updated online, event count

inline AtaAttribute attribute(std::uint8_t id, std::uint16_t flags, std::uint8_t current,
                              std::uint8_t worst, std::uint64_t raw,
                              std::optional<std::uint8_t> threshold) {
    AtaAttribute a;
    a.id = id;
    a.flags = flags;
    a.current = current;
    a.worst = worst;
    a.raw = raw;
    a.threshold = threshold;
    return a;
}

// QEMU's disk: SMART passing, reallocated 0, power-on 1 hour (attribute 9), 31 °C (190 byte 0).
inline AtaReading qemu() {
    AtaReading r;
    r.model = "QEMU HARDDISK";
    r.serial = "QM00001";
    r.firmware = "2.5+";
    r.sectors = 2097152;  // 1 GiB: the many-bad-sectors bound is 21 x 1024 = 21,504
    r.status = AtaSmartStatus::passed;
    r.attributes = {
        attribute(1, preFail, 100, 100, 0, 6),
        attribute(3, preFail, 100, 100, 16, 0),
        attribute(4, 0x0002, 100, 100, 100, 20),
        attribute(5, preFail, 100, 100, 0, 36),
        attribute(9, preFail, 100, 100, 1, 0),
        attribute(12, preFail, 100, 100, 0, 0),
        attribute(190, preFail, 69, 69, 0x00001F1F001Full, 50),
    };
    return r;
}

// Sets an attribute's raw value, adding the attribute (old-age, value 100, no threshold) when
// the reading lacks it.
inline AtaReading withRaw(AtaReading r, std::uint8_t id, std::uint64_t raw) {
    for (auto& a : r.attributes) {
        if (a.id == id) {
            a.raw = raw;
            return r;
        }
    }
    r.attributes.push_back(attribute(id, oldAge, 100, 100, raw, 0));
    return r;
}

inline AtaReading withValues(AtaReading r, std::uint8_t id, std::uint8_t current,
                             std::uint8_t worst) {
    for (auto& a : r.attributes) {
        if (a.id == id) {
            a.current = current;
            a.worst = worst;
        }
    }
    return r;
}

}  // namespace quenwick::ata_fixture
