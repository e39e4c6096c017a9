// The newest self-test in words: the tile of either kind of reading, and the line on a test that
// ended since the earlier check.
#include <gtest/gtest.h>

#include <chrono>

#include "core/present/presentation.h"

namespace quenwick {
namespace {

namespace P = Presentation;
using namespace std::chrono;
using enum SelfTestKind;
using enum SelfTestOutcome;

// Wraps one result as the newest self-test; an empty NewestSelfTest{} means the log holds none.
NewestSelfTest newest(SelfTestKind test, SelfTestOutcome outcome, std::uint64_t hours,
                      std::optional<std::uint64_t> lba = std::nullopt) {
    return NewestSelfTest{SelfTestResult{test, outcome, hours, lba}};
}

// Hours are grouped by locale and pluralised ("1 hour"), and "aborted" reads as "interrupted". The
// LBA is printed without grouping, up to the 64-bit maximum.
TEST(SelfTestInWords, TileValue) {
    const struct {
        NewestSelfTest newest;
        const char* locale;
        const char* expected;
    } cases[] = {
        {NewestSelfTest{}, "en_US", "None on record"},
        {newest(extendedTest, passed, 4660), "en_US", "Extended, passed at 4,660 hours"},
        {newest(extendedTest, passed, 4660), "de_DE", "Extended, passed at 4.660 hours"},
        {newest(shortTest, passed, 1), "en_US", "Short, passed at 1 hour"},
        {newest(shortTest, failed, 4661), "en_US", "Short, failed at 4,661 hours"},
        // An address is copied into other tools: no grouping.
        {newest(conveyanceTest, failed, 12, 123456), "en_US",
         "Conveyance, failed at 12 hours (LBA 123456)"},
        {newest(selectiveTest, aborted, 0), "en_US", "Selective, interrupted at 0 hours"},
        {newest(otherTest, failed, 7, 0), "en_US", "Other, failed at 7 hours (LBA 0)"},
        {newest(extendedTest, failed, 4294967295ull, 18446744073709551615ull), "en_US",
         "Extended, failed at 4,294,967,295 hours (LBA 18446744073709551615)"},
    };
    for (const auto& c : cases) EXPECT_EQ(P::selfTestValue(c.newest, c.locale), c.expected);
}

TEST(SelfTestInWords, TileOnlyWhereTheDiskKeepsALog) {
    // No log at all gives no tile, unlike an empty log, which gives "None on record".
    EXPECT_EQ(P::selfTestRow(std::nullopt, "en_US"), std::nullopt);
    const auto row = P::selfTestRow(newest(extendedTest, passed, 4660), "en_US");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->key, "selfTest");
    EXPECT_EQ(row->label, "Newest self-test");
    EXPECT_EQ(row->value, "Extended, passed at 4,660 hours");
    EXPECT_FALSE(row->explanation.empty());
    // The self-test tile has no gauge.
    EXPECT_FALSE(row->gauge);

    // The last tile of both kinds of reading.
    SMARTReading nvme;
    nvme.availableSpare = 100;
    nvme.selfTest = NvmeSelfTestLog{};
    // When present, the self-test tile is the last row of an NVMe reading.
    EXPECT_EQ(P::metrics(nvme, "en_US").back().value, "None on record");
    nvme.selfTest.reset();
    EXPECT_NE(P::metrics(nvme, "en_US").back().key, "selfTest");
    // The same holds for an ATA reading.
    AtaReading ata;
    ata.newestSelfTest = newest(shortTest, failed, 9, 42);
    EXPECT_EQ(P::metrics(ata, "en_US").back().value, "Short, failed at 9 hours (LBA 42)");
    ata.newestSelfTest.reset();
    EXPECT_NE(P::metrics(ata, "en_US").back().key, "selfTest");
}

TEST(SelfTestInWords, ChangeLineCarriesTheDateOfTheReadingThatSawIt) {
    // 14 December 2026, 23:30 UTC: already the 15th in Tokyo.
    const Instant seen = Instant{sys_days{2026y / 12 / 14}} + hours{23} + minutes{30};
    // The date is the moment the reading saw the result, shown in the given time zone, so one
    // moment gives the 14th in UTC and the 15th in Tokyo. The LBA is appended only when the result
    // has one.
    const struct {
        SelfTestResult result;
        const char* timeZone;
        const char* expected;
    } cases[] = {
        {{extendedTest, passed, 4660, {}}, "UTC", "Extended test passed on December 14."},
        {{extendedTest, passed, 4660, {}}, "Asia/Tokyo", "Extended test passed on December 15."},
        {{shortTest, failed, 4661, 123456},
         "UTC",
         "Short test failed on December 14 at LBA 123456."},
        {{shortTest, failed, 4661, {}}, "UTC", "Short test failed on December 14."},
        {{conveyanceTest, aborted, 1, {}},
         "UTC",
         "Conveyance test was interrupted on December 14."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::selfTestChange(c.result, seen, "en_US", c.timeZone), c.expected);
    // en_GB puts the day before the month.
    EXPECT_EQ(P::selfTestChange({extendedTest, passed, 1, {}}, seen, "en_GB", "UTC"),
              "Extended test passed on 14 December.");
}

TEST(SelfTestInWords, ChangeLineIsTheLastHistoryLine) {
    const Instant earlier = Instant{sys_days{2026y / 12 / 1}};
    const Instant seen = Instant{sys_days{2026y / 12 / 14}} + hours{9};
    // The fields in brace order are the earlier date, then wear, spare, written and errors. All at
    // zero, NVMe gives the since line and three "same" lines before the self-test line.
    HistoryComparison c{earlier, 0, 0, 0, 0};
    c.selfTest = SelfTestNews{{shortTest, failed, 4661, 123456}, seen};
    const auto nvme = P::history(HistoryStatus::compared(c), "en_US", "UTC");
    ASSERT_EQ(nvme.size(), 5u);
    EXPECT_EQ(nvme.back(), "Short test failed on December 14 at LBA 123456.");
    // Setting ata switches to ATA lines: since, unchanged sectors, then the self-test line.
    c.ata = AtaHistoryDelta{};
    const auto ata = P::history(HistoryStatus::compared(c), "en_US", "UTC");
    ASSERT_EQ(ata.size(), 3u);
    EXPECT_EQ(ata.back(), "Short test failed on December 14 at LBA 123456.");
    // Without self-test news, only the since line and the sectors line remain.
    c.selfTest.reset();
    EXPECT_EQ(P::history(HistoryStatus::compared(c), "en_US", "UTC").size(), 2u);
}

}  // namespace
}  // namespace quenwick
