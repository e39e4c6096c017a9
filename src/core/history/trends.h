// Turns the history's readings into series and draws conclusions from them: whether a series is
// worth a plot, the endurance forecast and the data written per day.
#pragma once

#include <optional>
#include <vector>

#include "core/history/history_file.h"
#include "core/records/trend.h"

namespace quenwick::Trends {

// The NVMe series of one disk's entries: wear, available spare, media errors, data written.
// Entries may come in any order; the points are sorted by date.
std::vector<TrendSeries> fromHistory(const std::vector<HistoryEntry>& entries);
// The ATA series, keyed as the tiles are ("ata.reallocated", "ata.pending", "ata.uncorrectable",
// "ata.connectionErrors"), from the entries that carry ATA counters: a counter the disk did not
// report at a reading has no point there. "ata.uncorrectable" follows its tile: the surface
// scan's count (198), else the failed reads (187).
std::vector<TrendSeries> fromAtaHistory(const std::vector<HistoryEntry>& entries);
// The series of the given key, or null.
const TrendSeries* find(const std::vector<TrendSeries>& series, const std::string& key);
// At least two readings on different days (UTC calendar days).
bool isPlottable(const TrendSeries& series);

// Days from the newest reading until wear reaches 100% at the pace of a least-squares line
// through all readings. Absent when the readings span under 30 days, wear rose by less than one
// percentage point from the oldest to the newest reading, the pace is flat or falling, or the
// disk is already at or above 100%.
std::optional<double> daysUntilFullWear(const TrendSeries& wear);
// Bytes written per day between the oldest and the newest reading, from the exact counter
// difference; absent under a day of history or when the counter went backwards.
std::optional<double> writtenPerDay(const TrendSeries& written, double bytesPerUnit);

}  // namespace quenwick::Trends
