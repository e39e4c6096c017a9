#include "core/health/ata_values.h"

#include "core/health/drive_knowledge.h"

namespace quenwick::AtaValues {

namespace {

constexpr std::uint64_t allOnes48 = 0xFFFFFFFFFFFFull;

using DriveKnowledge::Count;

// A reading without a model name cannot be looked up; it is read by the generic rules.
DriveKnowledge::Knowledge knowledge(const AtaReading& r) {
    if (r.model.empty()) return {};
    return DriveKnowledge::forDrive(r.model, r.firmware);
}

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
// When the low 32 bits cannot be a count of this disk's sectors, the low 16 bits are read. A
// model known to keep the count in the low 16 bits is read so directly; one whose raw value is
// no count at all gives nothing.
std::optional<std::uint64_t> sectorCount(const AtaReading& r, std::uint8_t id,
                                         std::optional<Count> known) {
    if (known == Count::unknown) return std::nullopt;
    if (known == Count::low16) return count(r, id, 0xFFFF, true);
    if (auto value = count(r, id, 0xFFFFFFFF, true)) return value;
    const AtaAttribute* a = r.attribute(id);
    if (a == nullptr || r.sectors == 0 || (a->raw & 0xFFFFFFFF) <= r.sectors) return std::nullopt;
    return count(r, id, 0xFFFF, true);
}

std::optional<int> temperatureByte(const AtaReading& r, std::uint8_t id,
                                   std::optional<DriveKnowledge::Temperature> known) {
    using DriveKnowledge::Temperature;
    const AtaAttribute* a = r.attribute(id);
    if (a == nullptr || known == Temperature::unknown) return std::nullopt;
    // Tenths of a degree in the low word, as some Samsung drives keep it.
    const int celsius = known == Temperature::tenthsCelsius
                            ? static_cast<int>((a->raw & 0xFFFF) / 10)
                            : static_cast<int>(a->raw & 0xFF);
    if (celsius < 1 || celsius > 127) return std::nullopt;
    return celsius;
}

// Attribute 9 in hours, whatever unit the model counts in; absent when the unit is unknown.
std::optional<std::uint64_t> attributeHours(std::uint64_t raw,
                                            std::optional<DriveKnowledge::PowerOnUnit> unit) {
    using DriveKnowledge::PowerOnUnit;
    const std::uint64_t low32 = raw & 0xFFFFFFFF;
    switch (unit.value_or(PowerOnUnit::hours)) {
        case PowerOnUnit::hours:
            return low32;
        case PowerOnUnit::minutes:
            return low32 / 60;
        case PowerOnUnit::halfMinutes:
            return low32 / 120;
        case PowerOnUnit::seconds:
            return low32 / 3600;
        case PowerOnUnit::hoursWithMilliseconds:
            return low32;
        case PowerOnUnit::unknown:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> reallocatedSectors(const AtaReading& r) {
    if (knowledge(r).reallocated == Count::unknown) return std::nullopt;
    return count(r, reallocatedId, 0xFFFF, true);
}
std::optional<std::uint64_t> reportedUncorrectable(const AtaReading& r) {
    const auto known = knowledge(r).reportedUncorrectable;
    if (known == Count::unknown) return std::nullopt;
    return count(r, reportedUncorrectableId, known == Count::low16 ? 0xFFFF : 0xFFFFFFFF, true);
}
std::optional<std::uint64_t> pendingSectors(const AtaReading& r) {
    return sectorCount(r, pendingId, knowledge(r).pending);
}
std::optional<std::uint64_t> offlineUncorrectable(const AtaReading& r) {
    return sectorCount(r, offlineUncorrectableId, knowledge(r).offlineUncorrectable);
}
std::optional<std::uint64_t> connectionErrors(const AtaReading& r) {
    return count(r, crcErrorsId, 0xFFFFFFFF, false);
}

std::optional<int> temperatureCelsius(const AtaReading& r) {
    const auto k = knowledge(r);
    if (auto t = temperatureByte(r, temperatureId, k.temperature)) return t;
    if (auto t = temperatureByte(r, airflowTemperatureId, k.airflowTemperature)) return t;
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
    // Some makers count minutes, seconds or half-minutes here; where the model's unit is known it
    // is converted, and a value no disk can have lived is still one of those, not hours.
    const auto hours = attributeHours(a->raw, knowledge(r).powerOn);
    if (!hours || *hours > plausiblePowerOnHours) return std::nullopt;
    return PowerOnTime{*hours, true};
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

bool meaningUnknown(const AtaReading& r, std::uint8_t id) {
    const auto k = knowledge(r);
    switch (id) {
        case reallocatedId:
            return k.reallocated == Count::unknown;
        case powerOnHoursId:
            return k.powerOn == DriveKnowledge::PowerOnUnit::unknown;
        case reportedUncorrectableId:
            return k.reportedUncorrectable == Count::unknown;
        case airflowTemperatureId:
            return k.airflowTemperature == DriveKnowledge::Temperature::unknown;
        case temperatureId:
            return k.temperature == DriveKnowledge::Temperature::unknown;
        case pendingId:
            return k.pending == Count::unknown;
        case offlineUncorrectableId:
            return k.offlineUncorrectable == Count::unknown;
        default:
            return false;
    }
}

bool isTemperatureAttribute(const AtaAttribute& a) {
    return a.id == temperatureId || a.id == airflowTemperatureId;
}

}  // namespace quenwick::AtaValues
