#include "core/health/ata_values.h"

namespace quenwick::AtaValues {

namespace {

constexpr std::uint64_t allOnes48 = 0xFFFFFFFFFFFFull;

// A raw value whose bits are all set is what an unimplemented counter reads on many drives;
// a count above the disk's sector count cannot be a count of its sectors.
std::optional<std::uint64_t> count(const AtaReading& r, std::uint8_t id, std::uint64_t mask,
                                   bool boundedBySize) {
    const AtaAttribute* a = r.attribute(id);
    if (a == nullptr) return std::nullopt;
    const std::uint64_t value = a->raw & mask;
    if ((a->raw & allOnes48) == allOnes48 || value == mask ||
        (a->raw & 0xFFFFFFFFull) == 0xFFFFFFFFull)
        return std::nullopt;
    if (boundedBySize && r.sectors > 0 && value > r.sectors) return std::nullopt;
    return value;
}

// 197 and 198 count sectors in their low 32 bits on most drives; some makers (Fujitsu, among
// others smartctl prints as raw16) keep the count in the low 16 bits and other data above it.
// When the low 32 bits cannot be a count of this disk's sectors, the low 16 bits are read.
std::optional<std::uint64_t> sectorCount(const AtaReading& r, std::uint8_t id) {
    if (auto value = count(r, id, 0xFFFFFFFF, true)) return value;
    const AtaAttribute* a = r.attribute(id);
    if (a == nullptr || r.sectors == 0 || (a->raw & 0xFFFFFFFF) <= r.sectors) return std::nullopt;
    return count(r, id, 0xFFFF, true);
}

std::optional<int> temperatureByte(const AtaReading& r, std::uint8_t id) {
    const AtaAttribute* a = r.attribute(id);
    if (a == nullptr) return std::nullopt;
    const int celsius = static_cast<int>(a->raw & 0xFF);
    if (celsius < 1 || celsius > 127) return std::nullopt;
    return celsius;
}

}  // namespace

std::optional<std::uint64_t> reallocatedSectors(const AtaReading& r) {
    return count(r, reallocatedId, 0xFFFF, true);
}
std::optional<std::uint64_t> reportedUncorrectable(const AtaReading& r) {
    return count(r, reportedUncorrectableId, 0xFFFFFFFF, true);
}
std::optional<std::uint64_t> pendingSectors(const AtaReading& r) {
    return sectorCount(r, pendingId);
}
std::optional<std::uint64_t> offlineUncorrectable(const AtaReading& r) {
    return sectorCount(r, offlineUncorrectableId);
}
std::optional<std::uint64_t> connectionErrors(const AtaReading& r) {
    return count(r, crcErrorsId, 0xFFFFFFFF, false);
}

std::optional<int> temperatureCelsius(const AtaReading& r) {
    if (auto t = temperatureByte(r, temperatureId)) return t;
    if (auto t = temperatureByte(r, airflowTemperatureId)) return t;
    if (r.temperatureCelsius && *r.temperatureCelsius >= 1) return int{*r.temperatureCelsius};
    return std::nullopt;
}

bool temperatureAtThreshold(const AtaReading& r) {
    for (const auto& a : r.attributes) {
        if (isTemperatureAttribute(a) && hasUsableThreshold(a) && a.current <= *a.threshold)
            return true;
    }
    return false;
}

std::optional<PowerOnTime> powerOnTime(const AtaReading& r) {
    if (r.powerOnHours && *r.powerOnHours <= plausiblePowerOnHours)
        return PowerOnTime{*r.powerOnHours, false};
    const AtaAttribute* a = r.attribute(powerOnHoursId);
    if (a == nullptr) return std::nullopt;
    const std::uint64_t hours = a->raw & 0xFFFFFFFF;
    // Some makers count minutes, seconds or half-minutes here; a value no disk can have lived
    // is one of those, not hours.
    if (hours > plausiblePowerOnHours) return std::nullopt;
    return PowerOnTime{hours, true};
}

std::optional<std::uint8_t> percentageUsed(const AtaReading& r) {
    return r.percentageUsed;
}

std::optional<std::uint64_t> manyBadSectorsBound(const AtaReading& r) {
    if (r.sectors == 0) return std::nullopt;
    std::uint64_t log2 = 0;
    for (std::uint64_t n = r.sectors; n > 1; n >>= 1) ++log2;
    return log2 * 1024;
}

bool hasUsableThreshold(const AtaAttribute& a) {
    return a.threshold && *a.threshold >= 0x01 && *a.threshold <= 0xFD;
}

bool isTemperatureAttribute(const AtaAttribute& a) {
    return a.id == temperatureId || a.id == airflowTemperatureId;
}

}  // namespace quenwick::AtaValues
