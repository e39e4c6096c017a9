// The metric rows of a health reading and the bars drawn under them.
#include <cmath>

#include "core/history/trends.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {
// Also maps NaN to 0: a bar must always have a drawable length.
double clampUnit(double value) {
    if (!(value > 0)) return 0;
    if (value > 1) return 1;
    return value;
}
}  // namespace

Gauge::Gauge(double fraction, std::optional<double> marker)
    : fraction(clampUnit(fraction)),
      marker(marker ? std::optional<double>(clampUnit(*marker)) : std::nullopt),
      pastEnd(fraction > 1 ? std::optional<double>(fraction) : std::nullopt) {}

namespace Presentation {

std::optional<double> writtenPerPoweredDay(const SMARTReading& reading) {
    const double days = reading.powerOnHours.approximate() / 24;
    // Under a day of power-on time a daily rate would be an extrapolation, not a measurement.
    if (days < 1) return std::nullopt;
    return reading.dataUnitsWritten.approximate() * SMARTReading::bytesPerDataUnit / days;
}

std::string powerOnValue(double hours, const std::string& locale) {
    const double days = std::round(hours / 24);
    auto value = L10n::plural("duration.hours", shownCount(hours), {number(hours, locale)});
    // "about 0 days" says nothing; the days follow from half a day on.
    if (days >= 1) {
        value =
            L10n::plural("metric.powerOn.value", shownCount(days), {value, number(days, locale)});
    }
    return value;
}

std::vector<MetricRow> metrics(const SMARTReading& r, const std::string& locale) {
    return metrics(r, locale, {});
}

std::vector<MetricRow> metrics(const SMARTReading& r, const std::string& locale,
                               const std::vector<TrendSeries>& trends) {
    const auto percent = [&](double value) { return number(value, locale) + "%"; };
    std::vector<MetricRow> rows;

    // A percentage used above 100 keeps its true number in the text; the bar is simply full.
    rows.push_back({"wear", L10n::text("metric.wear"), percent(r.percentageUsed),
                    L10n::text("metric.wear.help"), Gauge(r.percentageUsed / 100.0)});
    rows.push_back(
        {"spare", L10n::text("metric.spare"),
         L10n::text("metric.spare.value", {percent(r.availableSpare), percent(r.spareThreshold)}),
         L10n::text("metric.spare.help"),
         Gauge(r.availableSpare / 100.0, r.spareThreshold / 100.0)});
    rows.push_back({"mediaErrors", L10n::text("metric.mediaErrors"),
                    L10n::text("metric.times", {number(r.mediaErrors.approximate(), locale)}),
                    L10n::text("metric.mediaErrors.help"), std::nullopt});
    if (r.temperatureCelsius) {
        // Whole degrees, halves away from zero, as a thermometer would show them.
        rows.push_back({"temperature", L10n::text("metric.temperature"),
                        L10n::text("metric.temperature.value",
                                   {number(std::round(*r.temperatureCelsius), locale)}),
                        L10n::text("metric.temperature.help"), std::nullopt});
    }
    if (r.criticalTemperatureMinutes != 0) {
        rows.push_back({"criticalTemp", L10n::text("metric.criticalTemp"),
                        duration(r.criticalTemperatureMinutes, locale),
                        L10n::text("metric.criticalTemp.help"), std::nullopt});
    }
    auto writtenHelp = L10n::text("metric.written.help");
    if (auto perDay = writtenPerPoweredDay(r)) {
        writtenHelp += L10n::text("metric.written.perDay", {bytes(*perDay, locale)});
    }
    if (const TrendSeries* written = Trends::find(trends, "written")) {
        if (auto perDay = Trends::writtenPerDay(*written, SMARTReading::bytesPerDataUnit)) {
            const bool withYear = written->points.back().date - written->points.front().date >=
                                  std::chrono::days(300);
            writtenHelp += L10n::text("metric.written.perHistoryDay",
                                      {shortDate(written->points.front().date, locale, withYear),
                                       bytes(*perDay, locale)});
        }
    }
    rows.push_back({"written", L10n::text("metric.written"), bytes(r.bytesWritten(), locale),
                    writtenHelp, std::nullopt});
    rows.push_back({"powerOn", L10n::text("metric.powerOn"),
                    powerOnValue(r.powerOnHours.approximate(), locale),
                    L10n::text("metric.powerOn.help"), std::nullopt});
    const auto newest =
        r.selfTest ? std::optional(NewestSelfTest{r.selfTest->newest}) : std::nullopt;
    if (auto selfTest = selfTestRow(newest, locale)) rows.push_back(*selfTest);
    return rows;
}

}  // namespace Presentation

}  // namespace quenwick
