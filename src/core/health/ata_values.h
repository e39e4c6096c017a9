// The values an ATA reading's vendor-specific raw fields can be trusted to mean: read as the
// drive's model is known to mean them (DriveKnowledge: our table, then smartmontools' drive
// database), else the way smartctl and libatasmart read them when they know nothing about it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records/ata_reading.h"

namespace quenwick::AtaValues {

// Attribute ids with a meaning shared across makers.
inline constexpr std::uint8_t reallocatedId = 5;
inline constexpr std::uint8_t powerOnHoursId = 9;
inline constexpr std::uint8_t reportedUncorrectableId = 187;
inline constexpr std::uint8_t airflowTemperatureId = 190;
inline constexpr std::uint8_t temperatureId = 194;
inline constexpr std::uint8_t pendingId = 197;
inline constexpr std::uint8_t offlineUncorrectableId = 198;
inline constexpr std::uint8_t crcErrorsId = 199;

// Raw counts; absent when the disk has no such attribute or its raw value is implausible (all
// ones, or more sectors than the disk has).
std::optional<std::uint64_t> reallocatedSectors(const AtaReading& r);     // 5, low 16 bits
std::optional<std::uint64_t> reportedUncorrectable(const AtaReading& r);  // 187, low 32 bits
// 197 and 198: low 32 bits, or the low 16 bits when the low 32 are above the sector count.
std::optional<std::uint64_t> pendingSectors(const AtaReading& r);
std::optional<std::uint64_t> offlineUncorrectable(const AtaReading& r);
std::optional<std::uint64_t> connectionErrors(const AtaReading& r);  // 199, low 32 bits

// Whole degrees: raw byte 0 of 194, else of 190, else Device Statistics; only 1 to 127.
std::optional<int> temperatureCelsius(const AtaReading& r);
// True when a temperature attribute's normalised value is at or below the drive's own threshold.
bool temperatureAtThreshold(const AtaReading& r);

struct PowerOnTime {
    std::uint64_t hours = 0;
    bool approximate = false;  // taken from attribute 9, whose unit some makers change
    bool operator==(const PowerOnTime&) const = default;
};
// More than 17 years: no disk has been powered on that long, the unit is not hours.
inline constexpr std::uint64_t plausiblePowerOnHours = 150000;
// Device Statistics page 1 when present, else attribute 9's low 32 bits; a value above
// plausiblePowerOnHours is left out.
std::optional<PowerOnTime> powerOnTime(const AtaReading& r);

// From Device Statistics page 7 only: the vendor wear attributes mean different things per maker.
std::optional<std::uint8_t> percentageUsed(const AtaReading& r);

// Reallocated plus pending sectors from which libatasmart speaks of "many bad sectors":
// floor(log2(sector count)) x 1024. Absent when the disk's size is unknown.
std::optional<std::uint64_t> manyBadSectorsBound(const AtaReading& r);

// Threshold 00h means "always passing" and FEh/FFh are not thresholds at all.
bool hasUsableThreshold(const AtaAttribute& a);
bool isTemperatureAttribute(const AtaAttribute& a);
// True when the drive's model is known to keep something other than the common meaning in this
// attribute: its value is then left out everywhere, never shown as zero.
bool meaningUnknown(const AtaReading& r, std::uint8_t id);

}  // namespace quenwick::AtaValues
