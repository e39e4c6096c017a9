// The tiles of an ATA disk. Raw values are read through AtaValues, which knows which of them can
// be trusted across makers; what it cannot vouch for is said to be not reported.
#include <cmath>

#include "core/health/ata_values.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Presentation {

namespace {

std::string selfAssessment(AtaSmartStatus status) {
    switch (status) {
        case AtaSmartStatus::passed:
            return L10n::text("metric.ata.selfAssessment.passed");
        case AtaSmartStatus::failing:
            return L10n::text("metric.ata.selfAssessment.failing");
        case AtaSmartStatus::unknown:
            break;
    }
    return L10n::text("metric.ata.notReported");
}

// `key` words the count: sectors and events take different counters in Japanese.
std::string countOrNotReported(const std::optional<std::uint64_t>& n, const char* key,
                               const std::string& locale) {
    if (!n) return L10n::text("metric.ata.notReported");
    return L10n::text(key, {number(static_cast<double>(*n), locale)});
}

bool hasThresholds(const AtaReading& r) {
    for (const auto& a : r.attributes)
        if (AtaValues::hasUsableThreshold(a)) return true;
    return false;
}

}  // namespace

std::vector<MetricRow> metrics(const AtaReading& r, const std::string& locale) {
    std::vector<MetricRow> rows;
    // Without thresholds no attribute can be compared with its maker's limit; the tile says so
    // rather than let a pass look like more than it is.
    std::string selfHelp = L10n::text("metric.ata.selfAssessment.help");
    if (!hasThresholds(r)) selfHelp += " " + L10n::text("metric.ata.selfAssessment.noThresholds");
    rows.push_back({"selfAssessment", L10n::text("metric.ata.selfAssessment"),
                    selfAssessment(r.status), selfHelp, std::nullopt});
    // An attribute the drive's model uses for something else has no tile: "not reported" would
    // suggest the disk was asked and said nothing.
    if (!AtaValues::meaningUnknown(r, AtaValues::reallocatedId))
        rows.push_back(
            {"reallocated", L10n::text("metric.ata.reallocated"),
             countOrNotReported(AtaValues::reallocatedSectors(r), "metric.ata.sectors", locale),
             L10n::text("metric.ata.reallocated.help"), std::nullopt});
    if (!AtaValues::meaningUnknown(r, AtaValues::pendingId))
        rows.push_back(
            {"pending", L10n::text("metric.ata.pending"),
             countOrNotReported(AtaValues::pendingSectors(r), "metric.ata.sectors", locale),
             L10n::text("metric.ata.pending.help"), std::nullopt});
    // Sectors from the disk's own surface scan (198) only: 187 counts failed reads, not sectors,
    // and is told in the findings in its own words.
    if (!AtaValues::meaningUnknown(r, AtaValues::offlineUncorrectableId))
        rows.push_back(
            {"uncorrectable", L10n::text("metric.ata.uncorrectable"),
             countOrNotReported(AtaValues::offlineUncorrectable(r), "metric.ata.sectors", locale),
             L10n::text("metric.ata.uncorrectable.help"), std::nullopt});
    if (const auto celsius = AtaValues::temperatureCelsius(r)) {
        rows.push_back({"temperature", L10n::text("metric.temperature"),
                        L10n::text("metric.temperature.value", {number(*celsius, locale)}),
                        L10n::text("metric.temperature.help"), std::nullopt});
    }
    if (const auto power = AtaValues::powerOnTime(r)) {
        const double hours = static_cast<double>(power->hours);
        const std::string value =
            power->approximate ? L10n::text("metric.ata.powerOn.about", {number(hours, locale)})
                               : powerOnValue(hours, locale);
        rows.push_back({"powerOn", L10n::text("metric.powerOn"), value,
                        L10n::text("metric.powerOn.help"), std::nullopt});
    }
    if (const auto used = AtaValues::percentageUsed(r)) {
        rows.push_back({"wear", L10n::text("metric.wear"), number(*used, locale) + "%",
                        L10n::text("metric.wear.help"), Gauge(*used / 100.0)});
    }
    rows.push_back({"connectionErrors", L10n::text("metric.ata.connectionErrors"),
                    countOrNotReported(AtaValues::connectionErrors(r), "metric.times", locale),
                    L10n::text("metric.ata.connectionErrors.help"), std::nullopt});
    if (auto selfTest = selfTestRow(r.newestSelfTest, locale)) rows.push_back(*selfTest);
    return rows;
}

std::vector<MetricRow> metrics(const ReadOutcome& outcome, const std::string& locale) {
    if (const SMARTReading* r = outcome.reading()) return metrics(*r, locale);
    if (const AtaReading* r = outcome.ataReading()) return metrics(*r, locale);
    return {};
}

std::vector<MetricRow> metrics(const ReadOutcome& outcome, const std::string& locale,
                               const std::vector<TrendSeries>& trends) {
    if (const SMARTReading* r = outcome.reading()) return metrics(*r, locale, trends);
    return metrics(outcome, locale);
}

}  // namespace quenwick::Presentation
