// Reads one NVMe health log through the probe and maps the result to a ReadOutcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/models.h"
#include "probe/smart_probe.h"

namespace quenwick::DiskScanner {

ReadOutcome readHealth(const std::optional<std::string>& device, const Connection& connection);
// The mapping from the probe's code, record and status to an outcome; status keeps its 32 bits.
ReadOutcome outcomeFrom(int code, const qw_smart_result& result, std::int32_t status,
                        const Connection& connection);

}  // namespace quenwick::DiskScanner
