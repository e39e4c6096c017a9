#include "core/output/report_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/base/build_info.h"
#include "core/health/ata_judged.h"
#include "core/health/health_judge.h"
#include "core/history/history_file.h"
#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/present/stable_keys.h"
#include "core/text/l10n.h"
#include "core/text/wide_decimal.h"

namespace quenwick::ReportJson {

namespace {

using nlohmann::json;

// Counters are the decimal digits of their value, whatever their size: NVMe keeps them in 128
// bits, and JSON readers that hold numbers as doubles (jq 1.6 among them) round anything past
// 2^53. A field keeps one type, so a reader never meets a number one day and a string the next.
json counter(const Counter128& value) {
    return WideDecimal::text(value);
}

json bytesOfDataUnits(const Counter128& units) {
    return WideDecimal::times(units, 512000);
}

// A whole number of a double that stands for one (history deltas are kept as doubles); a
// fraction or a value past 64 bits stays a number with its fraction.
json wholeOrDouble(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
        return static_cast<std::int64_t>(value);
    }
    if (!std::isfinite(value)) return nullptr;
    return value;
}

template <typename T>
json optionalValue(const std::optional<T>& value) {
    if (!value) return nullptr;
    return *value;
}

// The newest finished self-test; null when the disk keeps no self-test log that could be read,
// "result": "none" when the log holds no finished test. Hours and address are 64-bit counters on
// NVMe, so they are strings as the other counters are.
json newestSelfTest(const std::optional<NewestSelfTest>& newest) {
    if (!newest) return nullptr;
    if (!newest->result) {
        return {{"test", nullptr},
                {"result", selfTestNoneWord},
                {"powerOnHours", nullptr},
                {"failingLba", nullptr}};
    }
    const SelfTestResult& r = *newest->result;
    return {{"test", word(r.test)},
            {"result", word(r.outcome)},
            {"powerOnHours", counter({r.powerOnHours, 0})},
            {"failingLba", r.failingLba ? counter({*r.failingLba, 0}) : json(nullptr)}};
}

json nvmeReading(const SMARTReading& r, const std::string& locale) {
    json metrics = json::array();
    for (const MetricRow& row : Presentation::metrics(r, locale)) {
        metrics.push_back({{"key", row.key}, {"label", row.label}, {"value", row.value}});
    }
    return {
        {"type", "nvme"},
        {"criticalWarning", r.criticalWarning},
        {"availableSparePercent", r.availableSpare},
        {"availableSpareThresholdPercent", r.spareThreshold},
        {"wearPercent", r.percentageUsed},
        {"temperatureCelsius", optionalValue(r.temperatureCelsius)},
        {"mediaErrors", counter(r.mediaErrors)},
        {"errorLogEntries", counter(r.errorLogEntries)},
        {"dataUnitsWritten", counter(r.dataUnitsWritten)},
        {"dataWrittenBytes", bytesOfDataUnits(r.dataUnitsWritten)},
        {"powerOnHours", counter(r.powerOnHours)},
        {"criticalTemperatureMinutes", r.criticalTemperatureMinutes},
        {"newestSelfTest",
         newestSelfTest(r.selfTest ? std::optional(NewestSelfTest{r.selfTest->newest})
                                   : std::nullopt)},
        {"metrics", metrics},
    };
}

// The values the judge uses beside the raw attribute table: vendor bits are masked off and
// placeholders are null, as in the text report; `attributes` keeps the fields as the disk gave
// them.
json ataReading(const AtaReading& r) {
    json attributes = json::array();
    for (const AtaAttribute& a : r.attributes) {
        attributes.push_back({{"id", a.id},
                              {"flags", a.flags},
                              {"preFailure", a.isPreFailure()},
                              {"current", a.current},
                              {"worst", a.worst},
                              {"threshold", optionalValue(a.threshold)},
                              {"raw", a.raw}});
    }
    const AtaValues::Judged v = AtaValues::judged(r);
    json powerOnHours = nullptr;
    json powerOnApproximate = nullptr;
    if (v.powerOn) {
        powerOnHours = counter({v.powerOn->hours, 0});
        powerOnApproximate = v.powerOn->approximate;
    }
    return {
        {"type", "ata"},
        {"smartStatus", StableKeys::ataStatus(r.status)},
        {"temperatureCelsius", optionalValue(v.temperatureCelsius)},
        {"powerOnHours", powerOnHours},
        {"powerOnHoursApproximate", powerOnApproximate},
        {"wearPercent", optionalValue(v.percentageUsed)},
        {"newestSelfTestStatus", optionalValue(r.newestSelfTestStatus)},
        {"newestSelfTest", newestSelfTest(r.newestSelfTest)},
        {"sectors", r.sectors},
        {"firmware", r.firmware},
        {"reallocatedSectors", optionalValue(v.reallocatedSectors)},
        {"reportedUncorrectableErrors", optionalValue(v.reportedUncorrectable)},
        {"currentPendingSectors", optionalValue(v.pendingSectors)},
        {"offlineUncorrectableSectors", optionalValue(v.offlineUncorrectable)},
        {"udmaCrcErrors", optionalValue(v.connectionErrors)},
        {"attributes", attributes},
    };
}

// The serial number as the disk reports it: the system's word (udev, sysfs), else the ATA
// disk's own IDENTIFY answer.
json serialOf(const DiskInfo& d) {
    if (d.serial) return *d.serial;
    if (const AtaReading* r = d.outcome.ataReading(); r != nullptr && !r->serial.empty()) {
        return r->serial;
    }
    return nullptr;
}

json finding(const Finding& f, const std::string& locale) {
    json out = {{"key", StableKeys::finding(f.kind())},
                {"severity", StableKeys::severity(f)},
                {"text", Presentation::finding(f, locale)}};
    switch (f.kind()) {
        case Finding::Kind::otherWarning:
            out["criticalWarningBits"] = f.byteValue();
            break;
        case Finding::Kind::wearHigh:
        case Finding::Kind::wearPastEstimate:
            out["wearPercent"] = f.byteValue();
            break;
        case Finding::Kind::mediaErrors:
            out["mediaErrors"] = counter(f.counter());
            break;
        case Finding::Kind::mediaErrorsIncreasing:
            out["mediaErrorsAdded"] = f.count();
            break;
        default:
            break;
    }
    return out;
}

json history(const HistoryStatus& status, const std::string& locale) {
    json out = {{"status", StableKeys::history(status.kind())},
                {"text", Presentation::history(status, locale)}};
    if (const HistoryComparison* c = status.comparison()) {
        out["previousCheck"] = formatHistoryDate(c->previousDate);
        out["wearChangePercent"] = c->wearDelta;
        out["availableSpareChangePercent"] = c->spareDelta;
        out["dataWrittenBytes"] = wholeOrDouble(c->writtenDeltaBytes);
        out["mediaErrorsAdded"] = wholeOrDouble(c->mediaErrorsDelta);
    }
    return out;
}

json disk(const DiskInfo& d, const std::string& locale) {
    const Assessment a = HealthJudge::assess(d);
    json findings = json::array();
    for (const Finding& f : a.findings) findings.push_back(finding(f, locale));
    json steps = json::array();
    for (const NextStep& step : NextSteps::steps(d)) {
        steps.push_back({{"key", step.key}, {"text", step.text()}});
    }
    json out = {
        {"device", d.bsdName},
        {"title", Presentation::title(d)},
        {"subtitle", Presentation::subtitle(d, locale)},
        {"model", optionalValue(d.productName)},
        {"serial", serialOf(d)},
        {"wwn", optionalValue(d.wwn)},
        {"connection", StableKeys::connection(d.connection.kind())},
        {"connectionText", Presentation::connection(d.connection)},
        {"sizeBytes", d.sizeBytes},
        {"solidState", optionalValue(d.isSolidState)},
        {"volumes", d.volumeNames},
        {"verdict", StableKeys::verdict(a.verdict)},
        {"verdictText", Presentation::verdictTitle(a.verdict)},
        {"verdictSummary", Presentation::verdictSummary(a.verdict)},
        {"findings", findings},
        {"nextSteps", steps},
        {"reading", nullptr},
        {"unreadable", nullptr},
        {"history", nullptr},
    };
    if (const SMARTReading* r = d.outcome.reading()) out["reading"] = nvmeReading(*r, locale);
    if (const AtaReading* r = d.outcome.ataReading()) out["reading"] = ataReading(*r);
    if (const UnreadableReason* reason = d.outcome.reason()) {
        json unreadable = {{"reason", StableKeys::reason(*reason)},
                           {"text", Presentation::reason(*reason)},
                           {"details", Presentation::reasonDetails(d)}};
        if (reason->kind() == UnreadableReason::Kind::failed) unreadable["code"] = reason->code();
        out["unreadable"] = unreadable;
    }
    // As in the text report: a history status means something only beside a reading.
    if (d.history && !d.outcome.reason()) out["history"] = history(*d.history, locale);
    return out;
}

}  // namespace

std::string document(const MachineFacts& machine, const std::vector<DiskInfo>& disks,
                     const std::string& locale) {
    json list = json::array();
    for (const DiskInfo& d : disks) list.push_back(disk(d, locale));
    const json doc = {
        {"schemaVersion", schemaVersion},
        {"generator", {{"name", "quenwick"}, {"version", build::version}}},
        {"language", L10n::preferredLanguage()},
        {"machine",
         {{"hostName", machine.hostName},
          {"system", machine.system},
          {"kernel", machine.kernelRelease}}},
        {"checkedAt", formatHistoryDate(machine.checkedAt)},
        {"disks", list},
    };
    // Invalid UTF-8 from a device (a model name, a label) is replaced rather than thrown on.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace quenwick::ReportJson
