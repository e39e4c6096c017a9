// Exact decimal text of the NVMe log's 128-bit counters, for outputs that must not round them.
#pragma once

#include <cstdint>
#include <string>

#include "core/records/models.h"

namespace quenwick::WideDecimal {

// The counter's exact value in decimal digits ("340282366920938463463374607431768211455").
std::string text(const Counter128& value);
// The exact decimal digits of value * factor; the product may exceed 128 bits.
std::string times(const Counter128& value, std::uint32_t factor);

}  // namespace quenwick::WideDecimal
