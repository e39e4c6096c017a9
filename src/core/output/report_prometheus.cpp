/*
 * Writes the disks' health in the Prometheus text exposition format. An `Exposition` owns named
 * families of samples; `Families` registers every family in a fixed order and keeps references to
 * them, so the output order is set by that constructor, not by the disks. `text` fills the build
 * and check-time series, then for each disk its identity, size, verdict, findings and readability,
 * then the NVMe or ATA readings and the newest self-test. Whole numbers and wide counters are
 * written as exact decimal text. Label values are made valid UTF-8 and escaped only when the
 * exposition is rendered.
 */
#include "core/output/report_prometheus.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "core/base/build_info.h"
#include "core/health/ata_judged.h"
#include "core/health/health_judge.h"
#include "core/health/newest_self_test.h"
#include "core/present/stable_keys.h"
#include "core/text/wide_decimal.h"

namespace quenwick::ReportPrometheus {

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Label values must be valid UTF-8; a device's model text may not be. Broken sequences become
// U+FFFD, as the JSON output does.
std::string validUtf8(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
        // 11110xxx is 4. Anything else, such as a stray continuation byte or 0xF8 and above, gets
        // 0 and is invalid. For example, 0xC3 >> 5 is 0x6, so 0xC3 starts a two-byte sequence.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // A sequence cut off by the end of the string is invalid.
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            // Every following byte must have the form 10xxxxxx.
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        if (ok && len > 1) {
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
            std::uint32_t cp = c & (0xFF >> (len + 1));
            // The lead byte was masked to its payload bits (0x1F, 0x0F or 0x07 for lengths 2, 3 or
            // 4), and each continuation byte adds six more. For example, C3 A9 gives (0x03 << 6) |
            // 0x29 = 0xE9.
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            // The smallest code point each length may carry; C0 80 decodes to 0, below 0x80, and
            // is rejected as overlong.
            static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            // Valid sequences are copied byte for byte.
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the offending byte is replaced before scanning resumes. A truncated E2 82 at
            // the end therefore yields two replacements: one for E2, then one for 82 as an invalid
            // lead byte.
            ++i;
        }
    }
    return out;
}

// Repair comes before escaping, so the escapes are applied to the final bytes. Backslash, double
// quote and line feed are the characters the exposition format requires escaped in label values.
std::string escapeLabel(const std::string& value) {
    std::string out;
    for (char c : validUtf8(value)) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Whole numbers are written digit for digit, so a 64- or 128-bit counter is not rounded in the
// file; the reader decides how to hold it.
std::string number(double value) {
    // Non-finite values use the spellings the exposition format reads.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // Large enough for any `%lld` result or `%.15g` result.
    char text[40];
    // Whole values below the bound print as integers, so 42.0 becomes "42". Fractions and larger
    // values use `%.15g`: 0.37 stays "0.37" and 1e16 becomes "1e+16".
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.15g", value);
    }
    return text;
}

// The value is already text, so 128-bit counters from `WideDecimal` pass through unrounded.
struct Sample {
    Labels labels;
    std::string value;
};

// `name`, `type` and `help` point at the string literals given in `Families`, which last for the
// whole program.
struct Family {
    const char* name;
    const char* type;
    const char* help;
    std::vector<Sample> samples;
};

class Exposition {
  public:
    // Looks up by name first, so asking again for an existing family returns it and ignores the
    // new type and help. The first request fixes the family's position in the output.
    Family& family(const char* name, const char* type, const char* help) {
        for (Family& f : families_) {
            if (std::string_view(f.name) == name) return f;
        }
        families_.push_back(Family{name, type, help, {}});
        return families_.back();
    }

    std::string text() const {
        std::string out;
        for (const Family& f : families_) {
            // A family with no samples prints no HELP or TYPE lines either; with no NVMe disk, for
            // example, the spare families vanish.
            if (f.samples.empty()) continue;
            out += std::string("# HELP ") + f.name + " " + f.help + "\n";
            out += std::string("# TYPE ") + f.name + " " + f.type + "\n";
            for (const Sample& s : f.samples) {
                out += f.name;
                // A sample without labels, such as the check time, prints as the bare metric name
                // followed by its value.
                if (!s.labels.empty()) {
                    out += '{';
                    for (std::size_t i = 0; i < s.labels.size(); ++i) {
                        if (i != 0) out += ',';
                        out += s.labels[i].first + "=\"" + escapeLabel(s.labels[i].second) + "\"";
                    }
                    out += '}';
                }
                out += ' ' + s.value + '\n';
            }
        }
        return out;
    }

  private:
    // A deque: the families are referred to while more are added.
    std::deque<Family> families_;
};

// The families in the order they appear; a family without samples is left out.
struct Families {
    // Members are initialised in declaration order, which matches the list below, so reordering
    // the declarations reorders the output.
    explicit Families(Exposition& e)
        : build(e.family("quenwick_build_info", "gauge",
                         "The Quenwick that wrote these metrics, by its version; always 1.")),
          lastCheck(e.family("quenwick_last_check_timestamp_seconds", "gauge",
                             "When Quenwick last checked the disks, in seconds since the Unix "
                             "epoch.")),
          info(e.family("quenwick_disk_info", "gauge",
                        "One series per disk Quenwick found, with its model, serial number, "
                        "WWN, firmware and connection as the disk reports them.")),
          size(e.family("quenwick_disk_size_bytes", "gauge", "Capacity of the disk in bytes.")),
          verdict(e.family("quenwick_disk_verdict", "gauge",
                           "Quenwick's verdict on the disk: 1 for the current verdict, 0 for the "
                           "others.")),
          finding(e.family("quenwick_disk_finding", "gauge",
                           "1 for each finding behind the disk's verdict, with its severity.")),
          readable(e.family("quenwick_disk_readable", "gauge",
                            "1 when the disk's health log could be read, 0 otherwise.")),
          reason(e.family("quenwick_disk_unreadable_reason", "gauge",
                          "1 with the reason the disk's health could not be read; no series "
                          "while it can be. asleep: left in standby rather than woken.")),
          temperature(e.family("quenwick_disk_temperature_celsius", "gauge",
                               "Temperature the disk reports, in degrees Celsius.")),
          wear(e.family("quenwick_disk_wear_ratio", "gauge",
                        "Share of the rated endurance used (1 = 100%; may exceed 1).")),
          spare(e.family("quenwick_disk_available_spare_ratio", "gauge",
                         "Share of the spare capacity still available.")),
          spareThreshold(e.family("quenwick_disk_available_spare_threshold_ratio", "gauge",
                                  "Available spare below which the disk warns.")),
          criticalWarning(e.family("quenwick_disk_critical_warning", "gauge",
                                   "The NVMe critical warning bits: 1 for each warning the disk "
                                   "raises, 0 for the others.")),
          mediaErrors(e.family("quenwick_disk_media_errors_total", "counter",
                               "Unrecovered data integrity errors the disk has counted.")),
          errorLog(e.family("quenwick_disk_error_log_entries_total", "counter",
                            "Error information log entries the disk has counted.")),
          written(e.family("quenwick_disk_data_written_bytes_total", "counter",
                           "Data written to the disk over its life, in bytes.")),
          powerOn(e.family("quenwick_disk_power_on_seconds_total", "counter",
                           "Time the disk has been powered on, in seconds.")),
          powerOnApproximate(e.family("quenwick_disk_power_on_approximate", "gauge",
                                      "1 when the ATA disk's power-on time comes from attribute "
                                      "9, whose unit some makers change; 0 when from its Device "
                                      "Statistics.")),
          tooHot(e.family("quenwick_disk_critical_temperature_seconds_total", "counter",
                          "Time spent above the critical temperature, in seconds.")),
          ataStatus(e.family("quenwick_disk_ata_smart_status", "gauge",
                             "The ATA disk's own SMART status: 1 for the current one, 0 for the "
                             "others.")),
          reallocated(e.family("quenwick_disk_ata_reallocated_sectors", "gauge",
                               "Reallocated sectors (ATA attribute 5, as Quenwick judges it).")),
          reportedUncorrectable(e.family("quenwick_disk_ata_reported_uncorrectable_errors_total",
                                         "counter",
                                         "Errors the disk could not correct (ATA attribute 187, "
                                         "as Quenwick judges it).")),
          pending(e.family("quenwick_disk_ata_pending_sectors", "gauge",
                           "Sectors waiting to be remapped (ATA attribute 197, as Quenwick judges "
                           "it).")),
          offlineUncorrectable(e.family("quenwick_disk_ata_offline_uncorrectable_sectors", "gauge",
                                        "Sectors found unreadable by offline scans (ATA "
                                        "attribute 198, as Quenwick judges it).")),
          crcErrors(e.family("quenwick_disk_ata_udma_crc_errors_total", "counter",
                             "Transfer errors on the cable (ATA attribute 199, as Quenwick judges "
                             "it).")),
          selfTestResult(e.family("quenwick_disk_self_test_result", "gauge",
                                  "The newest finished self-test in the disk's own log: 1 for its "
                                  "result, 0 for the others; none: the log holds no finished "
                                  "test. No series when the disk keeps no self-test log.")),
          selfTestPowerOn(e.family("quenwick_disk_self_test_power_on_seconds", "gauge",
                                   "The disk's power-on time when its newest finished self-test "
                                   "ended, in seconds, with the kind of test.")) {}

    // These references point into the `Exposition`'s deque, so a `Families` must not outlive the
    // `Exposition` it was built from.
    Family& build;
    Family& lastCheck;
    Family& info;
    Family& size;
    Family& verdict;
    Family& finding;
    Family& readable;
    Family& reason;
    Family& temperature;
    Family& wear;
    Family& spare;
    Family& spareThreshold;
    Family& criticalWarning;
    Family& mediaErrors;
    Family& errorLog;
    Family& written;
    Family& powerOn;
    Family& powerOnApproximate;
    Family& tooHot;
    Family& ataStatus;
    Family& reallocated;
    Family& reportedUncorrectable;
    Family& pending;
    Family& offlineUncorrectable;
    Family& crcErrors;
    Family& selfTestResult;
    Family& selfTestPowerOn;
};

// Percent to a ratio: 37 gives 0.37, and the byte's maximum, 255, gives 2.55, which is why wear
// may exceed 1.
std::string ratio(std::uint8_t percent) {
    return number(percent / 100.0);
}

// Takes the labels by value and returns the extended copy, so the disk's base labels are left
// unchanged. Nested calls append in order: device, then finding, then severity.
Labels with(Labels labels, const char* name, std::string value) {
    labels.emplace_back(name, std::move(value));
    return labels;
}

// The NVMe critical warning bits by the finding each one raises; bits 6 and 7 are reserved and
// share one state.
void addCriticalWarning(Families& f, const Labels& disk, std::uint8_t bits) {
    const std::pair<std::uint8_t, Finding::Kind> states[] = {
        {0x01, Finding::Kind::spareBelowThreshold},
        {0x02, Finding::Kind::temperatureWarning},
        {0x04, Finding::Kind::reliabilityDegraded},
        {0x08, Finding::Kind::readOnly},
        {0x10, Finding::Kind::volatileBackupFailed},
        {0x20, Finding::Kind::persistentMemoryReadOnly},
        {0xC0, Finding::Kind::otherWarning}};
    // Seven samples per NVMe disk. Bits 0x05, for example, set spareBelowThreshold and
    // reliabilityDegraded to 1 and the other five to 0.
    for (const auto& [mask, kind] : states) {
        f.criticalWarning.samples.push_back(
            {with(disk, "warning", StableKeys::finding(kind)), (bits & mask) != 0 ? "1" : "0"});
    }
}

void addNvme(Families& f, const Labels& disk, const SMARTReading& r) {
    // Temperature is optional; every other NVMe series is always written.
    if (r.temperatureCelsius)
        f.temperature.samples.push_back({disk, number(*r.temperatureCelsius)});
    f.wear.samples.push_back({disk, ratio(r.percentageUsed)});
    f.spare.samples.push_back({disk, ratio(r.availableSpare)});
    f.spareThreshold.samples.push_back({disk, ratio(r.spareThreshold)});
    addCriticalWarning(f, disk, r.criticalWarning);
    f.mediaErrors.samples.push_back({disk, WideDecimal::text(r.mediaErrors)});
    f.errorLog.samples.push_back({disk, WideDecimal::text(r.errorLogEntries)});
    // Bytes are computed as exact decimal text from the data-unit counter, not through a double.
    f.written.samples.push_back(
        {disk, WideDecimal::times(r.dataUnitsWritten,
                                  static_cast<std::uint32_t>(SMARTReading::bytesPerDataUnit))});
    // Hours times 3600 gives seconds, and on the next line minutes times 60 does the same; both
    // products are exact decimal text.
    f.powerOn.samples.push_back({disk, WideDecimal::times(r.powerOnHours, 3600)});
    f.tooHot.samples.push_back({disk, WideDecimal::times({r.criticalTemperatureMinutes, 0}, 60)});
}

// The values the judge uses, not the raw attribute fields: vendor bits are masked off and
// placeholders (all ones, more sectors than the disk has) leave the series out.
void addAta(Families& f, const Labels& disk, const AtaReading& r) {
    // Each judged value that is absent leaves its series out for this disk, and the other ATA
    // series are still written.
    const AtaValues::Judged v = AtaValues::judged(r);
    if (v.temperatureCelsius) {
        f.temperature.samples.push_back({disk, number(*v.temperatureCelsius)});
    }
    if (v.percentageUsed) f.wear.samples.push_back({disk, ratio(*v.percentageUsed)});
    if (v.powerOn) {
        f.powerOn.samples.push_back({disk, WideDecimal::times({v.powerOn->hours, 0}, 3600)});
        f.powerOnApproximate.samples.push_back({disk, v.powerOn->approximate ? "1" : "0"});
    }
    // All three statuses are always emitted, with 1 on the one matching `r.status`.
    for (AtaSmartStatus s :
         {AtaSmartStatus::passed, AtaSmartStatus::failing, AtaSmartStatus::unknown}) {
        f.ataStatus.samples.push_back(
            {with(disk, "status", StableKeys::ataStatus(s)), s == r.status ? "1" : "0"});
    }
    // Each pair refers to an optional inside `v`, which lives until the end of this function.
    const std::pair<const std::optional<std::uint64_t>&, Family*> counters[] = {
        {v.reallocatedSectors, &f.reallocated},
        {v.reportedUncorrectable, &f.reportedUncorrectable},
        {v.pendingSectors, &f.pending},
        {v.offlineUncorrectable, &f.offlineUncorrectable},
        {v.connectionErrors, &f.crcErrors}};
    for (const auto& [value, family] : counters) {
        // `to_string` on a 64-bit value is exact, so these counters need no wide arithmetic.
        if (value) family->samples.push_back({disk, std::to_string(*value)});
    }
}

void addSelfTest(Families& f, const Labels& disk, const std::optional<NewestSelfTest>& newest) {
    // A disk without a self-test log gets no self-test series at all.
    if (!newest) return;
    const std::string_view current =
        newest->result ? word(newest->result->outcome) : selfTestNoneWord;
    // Each outcome word is emitted as its own series, with 1 only on the word matching `current`.
    for (const std::string_view result : selfTestOutcomeWords) {
        f.selfTestResult.samples.push_back(
            {with(disk, "result", std::string(result)), result == current ? "1" : "0"});
    }
    // The "none" series always comes after the outcome words; it is 1 when the log holds no
    // finished test.
    f.selfTestResult.samples.push_back({with(disk, "result", std::string(selfTestNoneWord)),
                                        current == selfTestNoneWord ? "1" : "0"});
    // The power-on time of the test exists only for a finished test and is labelled by the test's
    // kind.
    if (const auto& r = newest->result) {
        f.selfTestPowerOn.samples.push_back({with(disk, "test", std::string(word(r->test))),
                                             WideDecimal::times({r->powerOnHours, 0}, 3600)});
    }
}

// What a disk says about itself: a series follows a disk by these when its kernel name changes.
// The system's word first (udev, sysfs), else the ATA disk's own IDENTIFY answer.
Labels identity(const DiskInfo& d) {
    // Values from the system win, and the ATA identity fills only the empty ones. Missing values
    // become empty strings, so the label set is always the same six names.
    std::string serial = d.serial.value_or(""), firmware = d.firmware.value_or("");
    if (const AtaReading* r = d.outcome.ataReading()) {
        if (serial.empty()) serial = r->serial;
        if (firmware.empty()) firmware = r->firmware;
    }
    return {{"device", d.bsdName},  {"model", d.productName.value_or("")},
            {"serial", serial},     {"wwn", d.wwn.value_or("")},
            {"firmware", firmware}, {"connection", StableKeys::connection(d.connection.kind())}};
}

}  // namespace

std::string text(const MachineFacts& machine, const std::vector<DiskInfo>& disks) {
    Exposition e;
    Families f(e);
    // A constant 1; the version lives in the label.
    f.build.samples.push_back({{{"version", build::version}}, "1"});
    const auto since = machine.checkedAt.time_since_epoch();
    // The check time becomes fractional seconds since the epoch and goes through `number`, so a
    // fraction keeps at most 15 significant digits.
    f.lastCheck.samples.push_back(
        {{}, number(std::chrono::duration_cast<std::chrono::duration<double>>(since).count())});
    for (const DiskInfo& d : disks) {
        // Per-disk series carry only the device label; the identity labels appear on the info
        // series alone and can be joined through `device`.
        const Labels disk = {{"device", d.bsdName}};
        f.info.samples.push_back({identity(d), "1"});
        f.size.samples.push_back({disk, std::to_string(d.sizeBytes)});
        const Assessment a = HealthJudge::assess(d);
        // Exactly one of the four verdict series is 1.
        for (Verdict v :
             {Verdict::healthy, Verdict::caution, Verdict::danger, Verdict::unreadable}) {
            f.verdict.samples.push_back(
                {with(disk, "verdict", StableKeys::verdict(v)), v == a.verdict ? "1" : "0"});
        }
        for (const Finding& finding : a.findings) {
            const Labels labels = with(with(disk, "finding", StableKeys::finding(finding.kind())),
                                       "severity", StableKeys::severity(finding));
            // One series per kind: a kind that occurs twice is still one finding to alert on.
            bool seen = false;
            // The scan covers every disk's findings so far, but the labels include the device, so
            // another disk's identical finding is never counted as a duplicate.
            for (const Sample& s : f.finding.samples) seen = seen || s.labels == labels;
            if (!seen) f.finding.samples.push_back({labels, "1"});
        }
        const UnreadableReason* reason = d.outcome.reason();
        f.readable.samples.push_back({disk, reason ? "0" : "1"});
        // The reason series exists only while the disk is unreadable, alongside readable 0.
        if (reason)
            f.reason.samples.push_back({with(disk, "reason", StableKeys::reason(*reason)), "1"});
        // NVMe readings and ATA readings fill their own families; series common to both, such as
        // temperature and wear, share a family.
        if (const SMARTReading* r = d.outcome.reading()) addNvme(f, disk, *r);
        if (const AtaReading* r = d.outcome.ataReading()) addAta(f, disk, *r);
        // Called for every disk; `SelfTests::newest` decides from the outcome whether there is a
        // log at all.
        addSelfTest(f, disk, SelfTests::newest(d.outcome));
    }
    // Output is grouped by family, not by disk: all disks' temperatures sit together, for example.
    return e.text();
}

}  // namespace quenwick::ReportPrometheus
