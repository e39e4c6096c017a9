// The rules for an ATA reading, in the order their findings are listed: what smartctl, smartd
// and libatasmart count as failing first, then what Backblaze's fleet data says is worth a look.
#include <array>
#include <optional>

#include "core/health/ata_values.h"
#include "core/health/health_judge.h"

namespace quenwick::HealthJudge {

namespace {

using Rule = std::optional<Finding> (*)(const AtaReading&);

// A temperature attribute at its threshold means heat, which the heat rule words as such; it is
// left out of the rules about failing parts.
bool failingNow(const AtaAttribute& a) {
    return a.isPreFailure() && !AtaValues::isTemperatureAttribute(a) &&
           AtaValues::hasUsableThreshold(a) && a.current <= *a.threshold;
}

// An old-age attribute at its threshold now is worded as failing now; its verdict stays caution.
bool oldAgeFailingNow(const AtaAttribute& a) {
    return !a.isPreFailure() && !AtaValues::isTemperatureAttribute(a) &&
           AtaValues::hasUsableThreshold(a) && a.current <= *a.threshold;
}

bool failedInPast(const AtaAttribute& a) {
    return !AtaValues::isTemperatureAttribute(a) && AtaValues::hasUsableThreshold(a) &&
           a.worst <= *a.threshold && !failingNow(a) && !oldAgeFailingNow(a);
}

std::optional<Finding> positive(std::optional<std::uint64_t> n, Finding (*make)(std::uint64_t)) {
    if (n && *n > 0) return make(*n);
    return std::nullopt;
}

std::optional<Finding> statusFailing(const AtaReading& r) {
    if (r.status == AtaSmartStatus::failing) return Finding::ataStatusFailing();
    return std::nullopt;
}

std::optional<Finding> attributeFailing(const AtaReading& r) {
    for (const auto& a : r.attributes)
        if (failingNow(a)) return Finding::ataAttributeFailing(a.id);
    return std::nullopt;
}

std::optional<Finding> manyBadSectors(const AtaReading& r) {
    const auto bound = AtaValues::manyBadSectorsBound(r);
    const std::uint64_t sectors =
        AtaValues::reallocatedSectors(r).value_or(0) + AtaValues::pendingSectors(r).value_or(0);
    if (bound && sectors > 0 && sectors >= *bound) return Finding::ataManyBadSectors(sectors);
    return std::nullopt;
}

std::optional<Finding> selfTestFailed(const AtaReading& r) {
    // The decoder keeps only failures that count (status 3 to 8, not superseded by a newer
    // extended test without error); tests stopped by the host or a reset never do.
    if (const auto& f = r.selfTestFailure)
        return Finding::ataSelfTestFailed(f->test, f->powerOnHours);
    return std::nullopt;
}

std::optional<Finding> reallocated(const AtaReading& r) {
    return positive(AtaValues::reallocatedSectors(r), Finding::ataReallocatedSectors);
}
std::optional<Finding> reportedUncorrectable(const AtaReading& r) {
    return positive(AtaValues::reportedUncorrectable(r), Finding::ataReportedUncorrectable);
}
std::optional<Finding> pending(const AtaReading& r) {
    return positive(AtaValues::pendingSectors(r), Finding::ataPendingSectors);
}
std::optional<Finding> offlineUncorrectable(const AtaReading& r) {
    return positive(AtaValues::offlineUncorrectable(r), Finding::ataOfflineUncorrectable);
}

std::optional<Finding> oldAgeAttributeFailing(const AtaReading& r) {
    for (const auto& a : r.attributes)
        if (oldAgeFailingNow(a)) return Finding::ataOldAgeAttributeFailing(a.id);
    return std::nullopt;
}

// Device Statistics page 7 is the vendor-neutral percentage used, judged as NVMe's is.
std::optional<Finding> wear(const AtaReading& r) {
    const auto used = AtaValues::percentageUsed(r);
    if (!used) return std::nullopt;
    if (*used >= 100) return Finding::wearPastEstimate(*used);
    if (*used >= wearCautionPercent) return Finding::wearHigh(*used);
    return std::nullopt;
}

std::optional<Finding> attributeFailedInPast(const AtaReading& r) {
    for (const auto& a : r.attributes)
        if (failedInPast(a)) return Finding::ataAttributeFailedInPast(a.id);
    return std::nullopt;
}

std::optional<Finding> tooHot(const AtaReading& r) {
    if (AtaValues::temperatureAtThreshold(r)) return Finding::ataTooHot();
    return std::nullopt;
}

constexpr std::array<Rule, 12> rules = {
    statusFailing,
    attributeFailing,
    manyBadSectors,
    selfTestFailed,
    reallocated,
    reportedUncorrectable,
    pending,
    offlineUncorrectable,
    oldAgeAttributeFailing,
    attributeFailedInPast,
    wear,
    tooHot,
};

}  // namespace

Assessment assess(const AtaReading& reading) {
    Assessment a;
    for (const Rule rule : rules) {
        if (auto finding = rule(reading)) a.findings.push_back(*finding);
    }
    a.verdict = verdictFor(a.findings);
    return a;
}

}  // namespace quenwick::HealthJudge
