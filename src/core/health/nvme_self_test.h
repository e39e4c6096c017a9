// Decodes an NVMe controller's Device Self-test log (log page 06h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/records/nvme_self_test.h"

namespace quenwick::NvmeSelfTest {

// The log's size: a 4-byte header and 20 results of 28 bytes.
inline constexpr std::size_t logSize = 564;

// Decodes the `logSize` bytes at `page`. Absent when the header cannot be a real one (a
// completion above 100 %), so that a garbled page judges nothing.
std::optional<NvmeSelfTestLog> decode(const std::uint8_t* page);

}  // namespace quenwick::NvmeSelfTest
