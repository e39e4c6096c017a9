// The strings the user reads: titles, verdict texts, reasons, findings, history lines and metric
// rows. The window, the text report and the feedback mail all take their wording from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/health_judge.h"
#include "core/history_status.h"
#include "core/models.h"

namespace quenwick {

// A horizontal bar; both values are clamped into 0...1 on construction (NaN becomes 0).
struct Gauge {
    double fraction = 0;
    std::optional<double> marker;

    Gauge(double fraction, std::optional<double> marker = std::nullopt);
    bool operator==(const Gauge&) const = default;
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

std::string title(const DiskInfo& disk);
std::string subtitle(const DiskInfo& disk, const std::string& locale);
std::string connection(const Connection& connection);
std::string verdictTitle(Verdict verdict);
std::string verdictSummary(Verdict verdict);
std::string reason(const UnreadableReason& reason);
std::vector<std::string> reasonDetails(const DiskInfo& disk);
std::string finding(const Finding& finding, const std::string& locale);
std::vector<std::string> history(const HistoryStatus& status, const std::string& locale);
// The same in the named IANA time zone ("Europe/Berlin"); empty means the user's.
std::vector<std::string> history(const HistoryStatus& status, const std::string& locale,
                                 const std::string& timeZone);
// Long date and short time ("December 13, 2026 at 2:23 PM") in the named time zone, or the
// user's when `timeZone` is empty.
std::string dateTime(Instant when, const std::string& locale, const std::string& timeZone = {});
std::vector<MetricRow> metrics(const SMARTReading& reading, const std::string& locale);
// Bytes written per powered-on day; absent below one day of power-on time.
std::optional<double> writtenPerPoweredDay(const SMARTReading& reading);
}  // namespace Presentation

}  // namespace quenwick
