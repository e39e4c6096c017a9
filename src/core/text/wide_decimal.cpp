#include "core/text/wide_decimal.h"

#include <algorithm>

namespace quenwick::WideDecimal {

namespace {
__extension__ using Unsigned128 = unsigned __int128;
}  // namespace

std::string text(const Counter128& value) {
    Unsigned128 v = (static_cast<Unsigned128>(value.high) << 64) | value.low;
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string times(const Counter128& value, std::uint32_t factor) {
    if (factor == 0 || value.isZero()) return "0";
    // Schoolbook multiplication of the decimal digits, least significant first: the product of
    // a 128-bit counter and the data-unit size does not fit any built-in integer.
    std::string digits = text(value);
    std::string out;
    std::uint64_t carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const std::uint64_t d = static_cast<std::uint64_t>(*it - '0') * factor + carry;
        out.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    for (; carry != 0; carry /= 10) out.push_back(static_cast<char>('0' + carry % 10));
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace quenwick::WideDecimal
