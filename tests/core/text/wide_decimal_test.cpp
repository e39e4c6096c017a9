/*
 * Checks that WideDecimal writes a 128-bit Counter128, given as its low and high 64-bit halves, as
 * exact decimal text. It also checks the decimal text of that value multiplied by a 32-bit factor,
 * for values and products on both sides of the point where the low half carries into the high
 * half.
 */
#include "core/text/wide_decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace quenwick {
namespace {

constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

TEST(WideDecimal, TextAndProductsAreExactAcrossTheHalves) {
    struct Case {
        Counter128 value;
        std::uint32_t factor;
        const char* text;
        const char* product;
    };
    // {0, 1} reads as 18446744073709551616, one past the largest low half, so the second field is
    // the high half. {kMax, kMax} is the largest 128-bit value, and its product with 512000 needs
    // more than 128 bits, yet it must still come out exact.
    for (const auto& c : {
             Case{{0, 0}, 512000, "0", "0"},
             Case{{1, 0}, 0, "1", "0"},
             Case{{9, 0}, 10, "9", "90"},
             Case{{kMax, 0}, 1, "18446744073709551615", "18446744073709551615"},
             Case{{0, 1}, 3600, "18446744073709551616", "66408278665354385817600"},
             Case{{kMax, kMax},
                  512000,
                  "340282366920938463463374607431768211455",
                  "174224571863520493293247799005065324264960000"},
             Case{{48828125, 0}, 512000, "48828125", "25000000000000"},
         }) {
        EXPECT_EQ(WideDecimal::text(c.value), c.text);
        // The streamed operands name the failing multiplication in the failure message.
        EXPECT_EQ(WideDecimal::times(c.value, c.factor), c.product) << c.text << " x " << c.factor;
    }
}

}  // namespace
}  // namespace quenwick
