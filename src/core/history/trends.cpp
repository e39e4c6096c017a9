/*
 * Turns a disk's stored history entries into date-ordered TrendSeries and draws conclusions from
 * them. The NVMe series get one point per entry. The ATA series get a point only where a counter
 * was reported. 128-bit counters are kept as exact low and high halves next to an approximate
 * double value, so that writtenPerDay can subtract them exactly. isPlottable, daysUntilFullWear
 * and writtenPerDay only read series and share no state; the last two do not rely on the points
 * already being sorted.
 */
#include "core/history/trends.h"

#include <algorithm>
#include <cmath>

#include "core/records/models.h"

namespace quenwick::Trends {

namespace {

constexpr double secondsPerDay = 86400.0;

// Fractional days of a duration: 36 hours gives 1.5.
double days(std::chrono::system_clock::duration d) {
    return std::chrono::duration<double>(d).count() / secondsPerDay;
}

// The value is the counter's approximation times `scale`, while the exact halves are stored
// unscaled; writtenPerDay therefore gets the scale again as `bytesPerUnit`.
TrendPoint counterPoint(Instant date, std::uint64_t low, std::uint64_t high, double scale) {
    const Counter128 counter{low, high};
    return {date, counter.approximate() * scale, low, high};
}

// A clock set back between launches leaves entries out of date order; a plot and a fitted line
// need them in time order.
std::vector<const HistoryEntry*> byDate(const std::vector<HistoryEntry>& entries) {
    std::vector<const HistoryEntry*> sorted;
    sorted.reserve(entries.size());
    for (const auto& e : entries) sorted.push_back(&e);
    // Stable, so entries with equal dates keep their stored order, and later code that picks the
    // first or last of equal dates sees the same one each time.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const HistoryEntry* a, const HistoryEntry* b) { return a->date < b->date; });
    return sorted;
}

// An absent count adds no point, so the series has a gap rather than a zero. A present count fits
// in the low half, with the high half 0.
void addCount(TrendSeries& series, Instant date, const std::optional<std::uint64_t>& count) {
    if (count) series.points.push_back({date, static_cast<double>(*count), *count, 0});
}

}  // namespace

// Every entry, whatever its date, adds exactly one point to each of the four series, so they stay
// the same length.
std::vector<TrendSeries> fromHistory(const std::vector<HistoryEntry>& entries) {
    const std::vector<const HistoryEntry*> sorted = byDate(entries);
    TrendSeries wear{"wear", TrendSeries::Unit::percent, false, {}};
    TrendSeries spare{"spare", TrendSeries::Unit::percent, false, {}};
    TrendSeries errors{"mediaErrors", TrendSeries::Unit::count, true, {}};
    TrendSeries written{"written", TrendSeries::Unit::bytes, false, {}};
    for (const HistoryEntry* e : sorted) {
        // Wear and spare points leave the counter halves at their defaults; only the counter
        // series carry them.
        wear.points.push_back({e->date, static_cast<double>(e->percentageUsed)});
        spare.points.push_back({e->date, static_cast<double>(e->availableSpare)});
        errors.points.push_back(counterPoint(e->date, e->mediaErrorsLow, e->mediaErrorsHigh, 1));
        written.points.push_back(
            counterPoint(e->date, e->writtenLow, e->writtenHigh, SMARTReading::bytesPerDataUnit));
    }
    return {wear, spare, errors, written};
}

std::vector<TrendSeries> fromAtaHistory(const std::vector<HistoryEntry>& entries) {
    TrendSeries reallocated{"ata.reallocated", TrendSeries::Unit::count, true, {}};
    TrendSeries pending{"ata.pending", TrendSeries::Unit::count, true, {}};
    TrendSeries uncorrectable{"ata.uncorrectable", TrendSeries::Unit::count, true, {}};
    TrendSeries connection{"ata.connectionErrors", TrendSeries::Unit::count, true, {}};
    for (const HistoryEntry* e : byDate(entries)) {
        // An entry without ATA counters adds nothing to any of the four series.
        if (!e->ata) continue;
        const AtaCounters& c = *e->ata;
        addCount(reallocated, e->date, c.reallocated);
        addCount(pending, e->date, c.pending);
        addCount(uncorrectable, e->date,
                 c.offlineUncorrectable ? c.offlineUncorrectable : c.reportedUncorrectable);
        addCount(connection, e->date, c.connectionErrors);
    }
    return {reallocated, pending, uncorrectable, connection};
}

const TrendSeries* find(const std::vector<TrendSeries>& series, const std::string& key) {
    const auto it = std::find_if(series.begin(), series.end(),
                                 [&](const TrendSeries& s) { return s.key == key; });
    // The pointer points into `series` and is only good while that vector is neither changed nor
    // destroyed.
    return it == series.end() ? nullptr : &*it;
}

bool isPlottable(const TrendSeries& series) {
    // Calendar days, not elapsed time: readings at 23:00 and 01:00 the next day are two hours
    // apart yet count as two days.
    if (series.points.size() < 2) return false;
    const auto day = [](const TrendPoint& p) {
        return std::chrono::floor<std::chrono::days>(p.date);
    };
    const auto first = day(series.points.front());
    return std::any_of(series.points.begin(), series.points.end(),
                       [&](const TrendPoint& p) { return day(p) != first; });
}

std::optional<double> daysUntilFullWear(const TrendSeries& wear) {
    if (wear.points.size() < 2) return std::nullopt;
    // Sorted on a copy because a caller may pass points in any order; oldest and newest below
    // depend on the order.
    std::vector<TrendPoint> points = wear.points;
    std::stable_sort(points.begin(), points.end(),
                     [](const TrendPoint& a, const TrendPoint& b) { return a.date < b.date; });
    const TrendPoint& oldest = points.front();
    const TrendPoint& newest = points.back();
    if (days(newest.date - oldest.date) < 30) return std::nullopt;
    if (newest.value - oldest.value < 1) return std::nullopt;
    // Past its rated endurance the disk has nothing left to forecast; the wear finding speaks.
    if (newest.value >= 100) return std::nullopt;

    // Least squares with x as days since the oldest reading. For (0,10), (30,13), (60,16): meanX
    // 30, meanY 13, sxy 180, sxx 1800, so perDay is 0.1, and the result is (100−16)/0.1 = 840
    // days.
    double meanX = 0, meanY = 0;
    for (const auto& p : points) {
        meanX += days(p.date - oldest.date);
        meanY += p.value;
    }
    meanX /= static_cast<double>(points.size());
    meanY /= static_cast<double>(points.size());
    double sxy = 0, sxx = 0;
    for (const auto& p : points) {
        const double dx = days(p.date - oldest.date) - meanX;
        sxy += dx * (p.value - meanY);
        sxx += dx * dx;
    }
    // sxx is 0 when all readings share one date; the negated test also rejects NaN.
    if (!(sxx > 0)) return std::nullopt;
    const double perDay = sxy / sxx;
    if (!(perDay > 0) || !std::isfinite(perDay)) return std::nullopt;
    return (100 - newest.value) / perDay;
}

std::optional<double> writtenPerDay(const TrendSeries& written, double bytesPerUnit) {
    if (written.points.size() < 2) return std::nullopt;
    // With equal dates, minmax_element returns the first such point as oldest and the last as
    // newest.
    const auto [oldest, newest] = std::minmax_element(
        written.points.begin(), written.points.end(),
        [](const TrendPoint& a, const TrendPoint& b) { return a.date < b.date; });
    const double span = days(newest->date - oldest->date);
    if (span < 1) return std::nullopt;
    // The difference is taken on the 128-bit counters: near 2^128 two doubles of neighbouring
    // counters are equal and a whole year of writing would vanish.
    const Counter128 a{oldest->counterLow, oldest->counterHigh};
    const Counter128 b{newest->counterLow, newest->counterHigh};
    // Compares the 128-bit values high half first; only then is the subtraction below free of
    // wrap-around.
    if (b.high < a.high || (b.high == a.high && b.low < a.low)) return std::nullopt;
    const std::uint64_t low = b.low - a.low;
    // Subtracts with a borrow. For a = {low 5, high 1} and b = {low 2, high 2}, low wraps to
    // 2^64−3, and high is 2−1−1 = 0, which is the exact difference.
    const std::uint64_t high = b.high - a.high - (b.low < a.low ? 1 : 0);
    return Counter128{low, high}.approximate() * bytesPerUnit / span;
}

}  // namespace quenwick::Trends
