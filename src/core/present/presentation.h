// The strings the user reads: titles, verdict texts, reasons, findings, history lines and metric
// rows. The window, the text report and the feedback mail all take their wording from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/health/health_judge.h"
#include "core/records/history_status.h"
#include "core/records/models.h"
#include "core/records/trend.h"

namespace quenwick {

// A horizontal bar; both values are clamped into 0...1 on construction (NaN becomes 0).
struct Gauge {
    double fraction = 0;
    std::optional<double> marker;
    // The value as given where it went past the bar's end (1.04 for wear at 104 %), so that
    // what is read aloud need not say "100 %"; absent inside the bar. The bar looks the same
    // either way, and so two gauges compare by what they show.
    std::optional<double> pastEnd;

    Gauge(double fraction, std::optional<double> marker = std::nullopt);
    bool operator==(const Gauge& other) const {
        return fraction == other.fraction && marker == other.marker;
    }
};

// One line of the metric list.
struct MetricRow {
    std::string key;  // stable identifier: "wear", "spare", "mediaErrors", ...
    std::string label;
    std::string value;
    std::string explanation;
    std::optional<Gauge> gauge;

    const std::string& id() const { return key; }
    bool operator==(const MetricRow&) const = default;
};

// `locale` is an ICU locale identifier such as "en_US", "de_DE" or "ja_JP";
// L10n::currentLocale() gives the user's.
namespace Presentation {
// A whole number with the locale's grouping, rounded half to even.
std::string number(double value, const std::string& locale);
// Decimal units B, KB, ... EB; one fraction digit below 10.
std::string bytes(double value, const std::string& locale);
std::string duration(double minutes, const std::string& locale);
// The whole number that `number` shows for `value`, as the count that picks a plural form;
// negative values count by their size.
std::uint64_t shownCount(double value);
// Power-on time: "26,280 hours (about 1,095 days)", the days left out below half a day.
std::string powerOnValue(double hours, const std::string& locale);

std::string title(const DiskInfo& disk);
std::string subtitle(const DiskInfo& disk, const std::string& locale);
std::string connection(const Connection& connection);
std::string verdictTitle(Verdict verdict);
std::string verdictSummary(Verdict verdict);
std::string reason(const UnreadableReason& reason);
std::vector<std::string> reasonDetails(const DiskInfo& disk);
std::string finding(const Finding& finding, const std::string& locale);
// How much a finding weighs: danger and caution set the verdict, a note (the cable) leaves it.
enum class Severity { danger, caution, note };
Severity severity(const Finding& finding);
// Its word ("Caution"), for where only text can carry it: a screen reader's name, the report.
std::string severityName(Severity severity);
// What went wrong with pages the reading was judged without (an ATA reading's notes), one
// sentence each; empty for every other outcome.
std::vector<std::string> notes(const ReadOutcome& outcome);
std::vector<std::string> history(const HistoryStatus& status, const std::string& locale);
// The same in the named IANA time zone ("Europe/Berlin"); empty means the user's.
std::vector<std::string> history(const HistoryStatus& status, const std::string& locale,
                                 const std::string& timeZone);
// Long date and short time ("December 13, 2026 at 2:23 PM") in the named time zone, or the
// user's when `timeZone` is empty.
std::string dateTime(Instant when, const std::string& locale, const std::string& timeZone = {});
std::vector<MetricRow> metrics(const SMARTReading& reading, const std::string& locale);
// The tiles of an ATA disk: its self-assessment, the sector and error counts that matter, its
// temperature, power-on time and (when the disk reports it) wear.
std::vector<MetricRow> metrics(const AtaReading& reading, const std::string& locale);
// Whichever of the two the disk's outcome holds; empty for an unreadable disk.
std::vector<MetricRow> metrics(const ReadOutcome& outcome, const std::string& locale);
// The newest self-test: "Extended, passed at 4,660 hours", or that the log holds none.
std::string selfTestValue(const NewestSelfTest& newest, const std::string& locale);
// Its tile, the last of either kind of reading; absent when the disk keeps no self-test log
// that could be read, so that only a disk that said so is called untested.
std::optional<MetricRow> selfTestRow(const std::optional<NewestSelfTest>& newest,
                                     const std::string& locale);
// A result that ended since the earlier reading, dated by the reading that first saw it:
// "Extended test passed on 14 December." The date in the named time zone, or the user's.
std::string selfTestChange(const SelfTestResult& result, Instant seen, const std::string& locale,
                           const std::string& timeZone = {});
// The same, with the data written per day over the history's span in the data-written tile.
std::vector<MetricRow> metrics(const SMARTReading& reading, const std::string& locale,
                               const std::vector<TrendSeries>& trends);
// Whichever the outcome holds, the NVMe tiles with the history's data written per day.
std::vector<MetricRow> metrics(const ReadOutcome& outcome, const std::string& locale,
                               const std::vector<TrendSeries>& trends);
// Bytes written per powered-on day; absent below one day of power-on time.
std::optional<double> writtenPerPoweredDay(const SMARTReading& reading);

// A series' name: the title of its metric tile.
std::string trendTitle(const TrendSeries& series);
// One value of a series as its tile shows it: "5%", "12", "1.2 TB".
std::string trendValue(const TrendSeries& series, double value, const std::string& locale);
// Day and month, with the year when `withYear` ("3 March 2026"; in the locale's order).
std::string shortDate(Instant when, const std::string& locale, bool withYear,
                      const std::string& timeZone = {});
// The same with the month abbreviated where the locale has a short name ("Dec 18, 2025"), for
// where the long form does not fit.
std::string compactDate(Instant when, const std::string& locale, bool withYear,
                        const std::string& timeZone = {});
// The plot in words: "Wear rose from 2% to 5% between 3 March and 12 December". Empty for a
// series without points.
std::string trendDescription(const TrendSeries& series, const std::string& locale,
                             const std::string& timeZone = {});
// "… reaches the wear its maker rates it for in about 6 years …", rounded to weeks, months or
// years as the distance asks.
std::string enduranceForecast(double days, const std::string& locale);
// The forecast sentence for a disk's history, or absent when there is nothing to forecast.
std::optional<std::string> enduranceForecast(const std::vector<TrendSeries>& trends,
                                             const std::string& locale);
}  // namespace Presentation

}  // namespace quenwick
