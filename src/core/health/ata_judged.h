// The values of an ATA reading as the judge sees them, gathered once for every output: the text
// report and the window, JSON, Prometheus and the history all speak of the same numbers. A value
// the disk does not report, or reports as a placeholder, is absent here and absent everywhere.
// The raw attribute table stays in the reading for those who want the bytes as they came.
#pragma once

#include <cstdint>
#include <optional>

#include "core/health/ata_values.h"
#include "core/records/ata_reading.h"

namespace quenwick::AtaValues {

struct Judged {
    std::optional<std::uint64_t> reallocatedSectors = std::nullopt;     // 5
    std::optional<std::uint64_t> reportedUncorrectable = std::nullopt;  // 187
    std::optional<std::uint64_t> pendingSectors = std::nullopt;         // 197
    std::optional<std::uint64_t> offlineUncorrectable = std::nullopt;   // 198
    std::optional<std::uint64_t> connectionErrors = std::nullopt;       // 199
    std::optional<int> temperatureCelsius = std::nullopt;
    std::optional<PowerOnTime> powerOn = std::nullopt;
    std::optional<std::uint8_t> percentageUsed = std::nullopt;
    bool operator==(const Judged&) const = default;
};

Judged judged(const AtaReading& r);

}  // namespace quenwick::AtaValues
