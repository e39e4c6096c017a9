/*
 * Checks how disk history becomes trend series and how those series become words. The wear
 * forecast fits a line through every reading, then divides the wear left by the line's daily pace.
 * Bytes written per day divide an exact 128-bit counter difference by the span in days.
 * fromHistory and fromAtaHistory turn stored entries into date-sorted series, isPlottable decides
 * whether a series can be drawn, and the Presentation helpers make titles, dates and sentences
 * from the results. Each parameterised case carries a readable name that becomes its test name.
 */
#include "core/history/trends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {
namespace {

using namespace std::chrono;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
// The 09:00 start matters to the plotting cases: half a day later is 21:00 on the same day, 0.7 of
// a day is 01:48 on the next.
const Instant kStart = Instant{sys_days{2026y / 3 / 3}} + hours{9};

struct Reading {
    double day;
    double wear;
};

// Turns fractional days after kStart into exact instants, so a case can say 29.9 or 0.7 days.
TrendSeries wearSeries(const std::vector<Reading>& readings) {
    TrendSeries s{"wear", TrendSeries::Unit::percent, false, {}};
    for (const auto& r : readings) {
        s.points.push_back(
            {kStart + duration_cast<system_clock::duration>(duration<double, days::period>(r.day)),
             r.wear});
    }
    return s;
}

struct ForecastCase {
    const char* name;
    std::vector<Reading> readings;
    std::optional<double> days;  // until 100%, or nothing to say
};

class ForecastTest : public ::testing::TestWithParam<ForecastCase> {};

TEST_P(ForecastTest, FitsALineThroughAllReadings) {
    const auto& c = GetParam();
    const auto days = Trends::daysUntilFullWear(wearSeries(c.readings));
    ASSERT_EQ(days.has_value(), c.days.has_value()) << c.name;
    if (c.days) {
        // Half a day of tolerance absorbs the rounding of fractional-day instants.
        EXPECT_NEAR(*days, *c.days, 0.5) << c.name;
    }
}

// Expected days are (100 - newest reading) / slope of the least-squares line. For "single jump"
// the days average 45 and the wear 2.25; the products sum to 45 over squared deviations of 4500,
// giving 0.01 a day, and 97 to go gives 9700. "falling pace" sums to -12.5, a falling line, so
// nothing. Spans under 30 days, flat or falling lines, and wear at or above 100 also give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForecastTest,
    ::testing::Values(
        ForecastCase{"flat", {{0, 5}, {60, 5}, {120, 5}}, std::nullopt},
        // One point every 100 days: 0.01 per day, 95 points to go.
        ForecastCase{"steady", {{0, 2}, {100, 3}, {200, 4}, {300, 5}}, 9500},
        // The line through all four readings rises 0.01 a day; the two ends alone would say
        // 1/90 and forecast 8,730 days.
        ForecastCase{"single jump", {{0, 2}, {30, 2}, {60, 2}, {90, 3}}, 9700},
        ForecastCase{"too short a span", {{0, 2}, {29.9, 10}}, std::nullopt},
        ForecastCase{"thirty days exactly", {{0, 40}, {30, 46}}, 270},
        ForecastCase{"out of order", {{200, 4}, {0, 2}, {300, 5}, {100, 3}}, 9500},
        ForecastCase{"falling", {{0, 5}, {60, 4}}, std::nullopt},
        // The newest reading is above the oldest, but the pace across them all is falling.
        ForecastCase{"falling pace", {{0, 2}, {10, 9}, {20, 9}, {40, 3}}, std::nullopt},
        ForecastCase{"at 100", {{0, 90}, {60, 100}}, std::nullopt},
        ForecastCase{"above 100", {{0, 99}, {60, 140}}, std::nullopt},
        ForecastCase{"one reading", {{0, 5}}, std::nullopt}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so spaces become underscores.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

struct Written {
    double day;
    std::uint64_t low, high;
};

struct PerDayCase {
    const char* name;
    std::vector<Written> readings;
    std::optional<double> bytesPerDay;
};

class WrittenPerDayTest : public ::testing::TestWithParam<PerDayCase> {};

TEST_P(WrittenPerDayTest, DividesTheExactCounterDifferenceByTheSpan) {
    const auto& c = GetParam();
    TrendSeries s{"written", TrendSeries::Unit::bytes, false, {}};
    for (const auto& r : c.readings) {
        s.points.push_back(
            {kStart + duration_cast<system_clock::duration>(duration<double, days::period>(r.day)),
             0, r.low, r.high});
    }
    // 512000 scales each counter unit to bytes; every expected value multiplies by it.
    const auto perDay = Trends::writtenPerDay(s, 512000);
    ASSERT_EQ(perDay.has_value(), c.bytesPerDay.has_value()) << c.name;
    if (c.bytesPerDay) {
        EXPECT_DOUBLE_EQ(*perDay, *c.bytesPerDay) << c.name;
    }
}

// The out-of-order case expects the day-0 to day-10 difference: 1000 units over 10 days. Near the
// limit the first reading is (kMax64-1)·2^64 + kMax64-499 and the second kMax64·2^64 + 1500, so
// the borrow across the halves leaves exactly 2000 units. The high-half case is one step of 2^64
// units in a day.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenPerDayTest,
    ::testing::Values(
        PerDayCase{"ten days", {{0, 1000, 0}, {10, 2000, 0}}, 1000 * 512000.0 / 10},
        PerDayCase{
            "out of order", {{10, 2000, 0}, {0, 1000, 0}, {5, 1500, 0}}, 1000 * 512000.0 / 10},
        PerDayCase{"under a day", {{0, 1000, 0}, {0.9, 9000, 0}}, std::nullopt},
        PerDayCase{"backwards", {{0, 2000, 0}, {10, 1000, 0}}, std::nullopt},
        // 2,000 units across the boundary of the low half, just below 2^128: as doubles the
        // two readings are the same number.
        PerDayCase{"near the 128-bit limit",
                   {{0, kMax64 - 499, kMax64 - 1}, {20, 1500, kMax64}},
                   2000 * 512000.0 / 20},
        PerDayCase{"high half only", {{0, 0, 1}, {1, 0, 2}}, 18446744073709551616.0 * 512000}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        // The hyphen in "128-bit" is not allowed in a test name either.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(TrendsFromHistory, SortsByDateAndKeepsTheCounters) {
    SMARTReading a, b;
    a.percentageUsed = 2;
    a.availableSpare = 100;
    a.mediaErrors = {0, 0};
    a.dataUnitsWritten = {kMax64, 3};
    b = a;
    b.percentageUsed = 3;
    b.availableSpare = 97;
    b.mediaErrors = {4, 0};
    // Given newest first, so the series must sort by date.
    const std::vector<HistoryEntry> entries = {HistoryEntry(kStart + days{40}, "L2", b),
                                               HistoryEntry(kStart, "L1", a)};
    const auto series = Trends::fromHistory(entries);

    const struct {
        const char* key;
        double first, last;
    } expected[] = {{"wear", 2, 3}, {"spare", 100, 97}, {"mediaErrors", 0, 4}};
    for (const auto& e : expected) {
        const TrendSeries* s = Trends::find(series, e.key);
        ASSERT_NE(s, nullptr) << e.key;
        ASSERT_EQ(s->points.size(), 2u) << e.key;
        EXPECT_EQ(s->points.front().date, kStart) << e.key;
        EXPECT_EQ(s->points.front().value, e.first) << e.key;
        EXPECT_EQ(s->points.back().value, e.last) << e.key;
    }
    const TrendSeries* written = Trends::find(series, "written");
    ASSERT_NE(written, nullptr);
    // The written series keeps both 64-bit counter halves of the oldest reading unchanged.
    EXPECT_EQ(written->points.front().counterLow, kMax64);
    EXPECT_EQ(written->points.front().counterHigh, 3u);
    EXPECT_TRUE(Trends::find(series, "mediaErrors")->marksSteps);
    EXPECT_FALSE(Trends::find(series, "wear")->marksSteps);
    // An unknown key gives nullptr, not an empty series.
    EXPECT_EQ(Trends::find(series, "absent"), nullptr);
}

// ATA counters: only entries that carry them, only the counters reported at each reading, and
// the uncorrectable series standing in with 187 where 198 is missing, as its tile does.
TEST(TrendsFromHistory, AtaCountersAsTheirTilesShowThem) {
    // An NVMe-only entry has no ATA counters and adds no point to any ATA series.
    HistoryEntry nvmeOnly(kStart, "L0", SMARTReading{});
    HistoryEntry first, second;
    first.date = kStart + days{1};
    first.ata = AtaCounters{};
    first.ata->reallocated = 0;
    first.ata->pending = 2;
    first.ata->reportedUncorrectable = 1;
    first.ata->connectionErrors = 10;
    second.date = kStart + days{30};
    second.ata = AtaCounters{};
    second.ata->reallocated = 3;
    second.ata->reportedUncorrectable = 1;
    second.ata->offlineUncorrectable = 5;
    second.ata->connectionErrors = 12;
    // Passed out of date order and mixed with the NVMe entry.
    const auto series = Trends::fromAtaHistory({second, nvmeOnly, first});

    const auto values = [&](const char* key) {
        std::vector<double> out;
        const TrendSeries* s = Trends::find(series, key);
        EXPECT_NE(s, nullptr) << key;
        if (s == nullptr) return out;
        EXPECT_TRUE(s->marksSteps) << key;
        for (const auto& p : s->points) out.push_back(p.value);
        return out;
    };
    EXPECT_EQ(values("ata.reallocated"), (std::vector<double>{0, 3}));
    EXPECT_EQ(values("ata.pending"), (std::vector<double>{2}));
    // The first entry has only reportedUncorrectable (1); the second has offlineUncorrectable (5),
    // which is used over its 1.
    EXPECT_EQ(values("ata.uncorrectable"), (std::vector<double>{1, 5}));
    EXPECT_EQ(values("ata.connectionErrors"), (std::vector<double>{10, 12}));
    EXPECT_EQ(Trends::find(series, "ata.reallocated")->points.front().date, first.date);
    EXPECT_TRUE(Trends::isPlottable(*Trends::find(series, "ata.reallocated")));
    // Pending appears only in the first entry, a single point, so it cannot be plotted.
    EXPECT_FALSE(Trends::isPlottable(*Trends::find(series, "ata.pending")));
    // Each plot is titled as its tile.
    EXPECT_EQ(Presentation::trendTitle(*Trends::find(series, "ata.reallocated")),
              L10n::text("metric.ata.reallocated"));
}

TEST(TrendsPlottable, NeedsTwoReadingsOnDifferentDays) {
    const struct {
        std::vector<Reading> readings;
        bool plottable;
    } cases[] = {
        {{}, false},
        {{{0, 1}}, false},
        {{{0, 1}, {0.5, 2}}, false},  // 09:00 and 21:00 on the same day
        {{{0, 1}, {0.7, 2}}, true},   // past midnight
        {{{0, 1}, {0.1, 1}, {300, 2}}, true},
    };
    // Elapsed time alone does not decide: 0.5 days stays on 3 March and fails, while 0.7 days
    // crosses midnight and plots.
    for (const auto& c : cases) {
        EXPECT_EQ(Trends::isPlottable(wearSeries(c.readings)), c.plottable)
            << c.readings.size() << " readings";
    }
}

TEST(TrendsInWords, DescribesFirstAndLastValuesAndDates) {
    const struct {
        TrendSeries series;
        std::string expected;
    } cases[] = {
        {wearSeries({{0, 2}, {100, 3}, {284, 5}}),
         "Wear rose from 2% to 5% between 3 March and 12 December"},
        {wearSeries({{0, 7}, {400, 7}}), "Wear stayed at 7% between 3 March 2026 and 7 April 2027"},
        {[] {
             auto s = wearSeries({{0, 100}, {50, 96}});
             s.key = "spare";
             return s;
         }(),
         "Reserve space fell from 100% to 96% between 3 March and 22 April"},
    };
    // The year is printed only when the two dates fall in different years, and an empty series
    // gives an empty string.
    for (const auto& c : cases) {
        EXPECT_EQ(Presentation::trendDescription(c.series, "en_GB", "UTC"), c.expected);
    }
    EXPECT_EQ(Presentation::trendDescription(wearSeries({}), "en_GB", "UTC"), "");
}

// Where two long dates do not fit under a plot, the month is abbreviated, in the locale's way.
TEST(TrendsInWords, CompactDatesAbbreviateTheMonth) {
    const Instant when = kStart + days{290};  // 18 December 2026
    EXPECT_EQ(Presentation::shortDate(when, "en_US", true, "UTC"), "December 18, 2026");
    // The two en_US compact calls differ only in the third argument, which decides whether the
    // year is shown.
    EXPECT_EQ(Presentation::compactDate(when, "en_US", true, "UTC"), "Dec 18, 2026");
    EXPECT_EQ(Presentation::compactDate(when, "en_US", false, "UTC"), "Dec 18");
    EXPECT_EQ(Presentation::compactDate(when, "ja_JP", true, "UTC"), "2026年12月18日");
}

TEST(TrendsInWords, RoundsTheForecastAsThePersonWouldSayIt) {
    const struct {
        double days;
        const char* phrase;
    } cases[] = {
        {3, "within two weeks"},     {30, "in about 4 weeks"},        {240, "in about 8 months"},
        {700, "in about 23 months"}, {720, "in about 2 years"},       {2190, "in about 6 years"},
        {7305, "in about 20 years"}, {9500, "in more than 20 years"},
    };
    // The cases set the boundaries: 700 days still reads in months, 720 in years, and 9500 goes
    // past the 20-year phrase.
    for (const auto& c : cases) {
        const std::string sentence = Presentation::enduranceForecast(c.days, "en_US");
        // A space before and ". " after mean the phrase must end a sentence, not just appear
        // somewhere.
        EXPECT_NE(sentence.find(std::string(" ") + c.phrase + ". "), std::string::npos)
            << c.days << ": " << sentence;
        // A forecast of rated endurance, never of failure: the sentence says so.
        EXPECT_NE(sentence.find("not failure"), std::string::npos) << sentence;
    }
}

TEST(TrendsInWords, ForecastOnlyForAHistoryWithAPace) {
    // No series, or a flat one, gives no sentence.
    EXPECT_FALSE(Presentation::enduranceForecast(std::vector<TrendSeries>{}, "en_US"));
    EXPECT_FALSE(
        Presentation::enduranceForecast({wearSeries({{0, 5}, {60, 5}, {120, 5}})}, "en_US"));
    // A slope of 0.01 a day with 96 points to go gives 9600 days, past the 20-year phrase.
    const auto sentence = Presentation::enduranceForecast(
        {
            wearSeries({{0, 2}, {100, 3}, {200, 4}}),
        },
        "en_US");
    ASSERT_TRUE(sentence);
    EXPECT_NE(sentence->find("in more than 20 years"), std::string::npos) << *sentence;
}

}  // namespace
}  // namespace quenwick
