#include "core/output/report_prometheus.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "core/health/health_judge.h"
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
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        if (ok && len > 1) {
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
            std::uint32_t cp = c & (0xFF >> (len + 1));
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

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
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.15g", value);
    }
    return text;
}

struct Sample {
    Labels labels;
    std::string value;
};

struct Family {
    const char* name;
    const char* type;
    const char* help;
    std::vector<Sample> samples;
};

class Exposition {
  public:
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
            if (f.samples.empty()) continue;
            out += std::string("# HELP ") + f.name + " " + f.help + "\n";
            out += std::string("# TYPE ") + f.name + " " + f.type + "\n";
            for (const Sample& s : f.samples) {
                out += f.name;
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
    explicit Families(Exposition& e)
        : lastCheck(e.family("quenwick_last_check_timestamp_seconds", "gauge",
                             "When Quenwick last checked the disks, in seconds since the Unix "
                             "epoch.")),
          info(e.family("quenwick_disk_info", "gauge",
                        "One series per disk Quenwick found, with its model and connection.")),
          size(e.family("quenwick_disk_size_bytes", "gauge", "Capacity of the disk in bytes.")),
          verdict(e.family("quenwick_disk_verdict", "gauge",
                           "Quenwick's verdict on the disk: 1 for the current verdict, 0 for the "
                           "others.")),
          finding(e.family("quenwick_disk_finding", "gauge",
                           "1 for each finding behind the disk's verdict.")),
          readable(e.family("quenwick_disk_readable", "gauge",
                            "1 when the disk's health log could be read, 0 otherwise.")),
          temperature(e.family("quenwick_disk_temperature_celsius", "gauge",
                               "Temperature the disk reports, in degrees Celsius.")),
          wear(e.family("quenwick_disk_wear_ratio", "gauge",
                        "Share of the rated endurance used (1 = 100%; may exceed 1).")),
          spare(e.family("quenwick_disk_available_spare_ratio", "gauge",
                         "Share of the spare capacity still available.")),
          spareThreshold(e.family("quenwick_disk_available_spare_threshold_ratio", "gauge",
                                  "Available spare below which the disk warns.")),
          criticalWarning(e.family("quenwick_disk_critical_warning", "gauge",
                                   "The NVMe critical warning bits as a number (0 = none).")),
          mediaErrors(e.family("quenwick_disk_media_errors_total", "counter",
                               "Unrecovered data integrity errors the disk has counted.")),
          errorLog(e.family("quenwick_disk_error_log_entries_total", "counter",
                            "Error information log entries the disk has counted.")),
          written(e.family("quenwick_disk_data_written_bytes_total", "counter",
                           "Data written to the disk over its life, in bytes.")),
          powerOn(e.family("quenwick_disk_power_on_seconds_total", "counter",
                           "Time the disk has been powered on, in seconds.")),
          tooHot(e.family("quenwick_disk_critical_temperature_seconds_total", "counter",
                          "Time spent above the critical temperature, in seconds.")),
          ataStatus(e.family("quenwick_disk_ata_smart_status", "gauge",
                             "The ATA disk's own SMART status: 1 for the current one, 0 for the "
                             "others.")),
          reallocated(e.family("quenwick_disk_ata_reallocated_sectors", "gauge",
                               "Reallocated sectors (ATA attribute 5, raw value).")),
          reportedUncorrectable(e.family("quenwick_disk_ata_reported_uncorrectable_errors_total",
                                         "counter",
                                         "Errors the disk could not correct (ATA attribute 187, "
                                         "raw value).")),
          pending(e.family("quenwick_disk_ata_pending_sectors", "gauge",
                           "Sectors waiting to be remapped (ATA attribute 197, raw value).")),
          offlineUncorrectable(e.family("quenwick_disk_ata_offline_uncorrectable_sectors", "gauge",
                                        "Sectors found unreadable by offline scans (ATA "
                                        "attribute 198, raw value).")),
          crcErrors(e.family("quenwick_disk_ata_udma_crc_errors_total", "counter",
                             "Transfer errors on the cable (ATA attribute 199, raw value).")) {}

    Family& lastCheck;
    Family& info;
    Family& size;
    Family& verdict;
    Family& finding;
    Family& readable;
    Family& temperature;
    Family& wear;
    Family& spare;
    Family& spareThreshold;
    Family& criticalWarning;
    Family& mediaErrors;
    Family& errorLog;
    Family& written;
    Family& powerOn;
    Family& tooHot;
    Family& ataStatus;
    Family& reallocated;
    Family& reportedUncorrectable;
    Family& pending;
    Family& offlineUncorrectable;
    Family& crcErrors;
};

std::string ratio(std::uint8_t percent) {
    return number(percent / 100.0);
}

void addNvme(Families& f, const Labels& disk, const SMARTReading& r) {
    if (r.temperatureCelsius)
        f.temperature.samples.push_back({disk, number(*r.temperatureCelsius)});
    f.wear.samples.push_back({disk, ratio(r.percentageUsed)});
    f.spare.samples.push_back({disk, ratio(r.availableSpare)});
    f.spareThreshold.samples.push_back({disk, ratio(r.spareThreshold)});
    f.criticalWarning.samples.push_back({disk, number(r.criticalWarning)});
    f.mediaErrors.samples.push_back({disk, WideDecimal::text(r.mediaErrors)});
    f.errorLog.samples.push_back({disk, WideDecimal::text(r.errorLogEntries)});
    f.written.samples.push_back(
        {disk, WideDecimal::times(r.dataUnitsWritten,
                                  static_cast<std::uint32_t>(SMARTReading::bytesPerDataUnit))});
    f.powerOn.samples.push_back({disk, WideDecimal::times(r.powerOnHours, 3600)});
    f.tooHot.samples.push_back({disk, WideDecimal::times({r.criticalTemperatureMinutes, 0}, 60)});
}

void addAta(Families& f, const Labels& disk, const AtaReading& r) {
    if (r.temperatureCelsius)
        f.temperature.samples.push_back({disk, number(*r.temperatureCelsius)});
    if (r.percentageUsed) f.wear.samples.push_back({disk, ratio(*r.percentageUsed)});
    if (r.powerOnHours) {
        f.powerOn.samples.push_back({disk, WideDecimal::times({*r.powerOnHours, 0}, 3600)});
    }
    for (AtaSmartStatus s :
         {AtaSmartStatus::passed, AtaSmartStatus::failing, AtaSmartStatus::unknown}) {
        Labels labels = disk;
        labels.emplace_back("status", StableKeys::ataStatus(s));
        f.ataStatus.samples.push_back({labels, s == r.status ? "1" : "0"});
    }
    const std::pair<std::uint8_t, Family*> counters[] = {{5, &f.reallocated},
                                                         {187, &f.reportedUncorrectable},
                                                         {197, &f.pending},
                                                         {198, &f.offlineUncorrectable},
                                                         {199, &f.crcErrors}};
    for (const auto& [id, family] : counters) {
        if (const AtaAttribute* a = r.attribute(id)) {
            family->samples.push_back({disk, WideDecimal::text({a->raw, 0})});
        }
    }
}

}  // namespace

std::string text(const MachineFacts& machine, const std::vector<DiskInfo>& disks) {
    Exposition e;
    Families f(e);
    const auto since = machine.checkedAt.time_since_epoch();
    f.lastCheck.samples.push_back(
        {{}, number(std::chrono::duration_cast<std::chrono::duration<double>>(since).count())});
    for (const DiskInfo& d : disks) {
        const Labels disk = {{"disk", d.bsdName}};
        f.info.samples.push_back({{{"disk", d.bsdName},
                                   {"model", d.productName.value_or("")},
                                   {"connection", StableKeys::connection(d.connection.kind())}},
                                  "1"});
        f.size.samples.push_back({disk, std::to_string(d.sizeBytes)});
        const Assessment a = HealthJudge::assess(d);
        for (Verdict v :
             {Verdict::healthy, Verdict::caution, Verdict::danger, Verdict::unreadable}) {
            f.verdict.samples.push_back({{{"disk", d.bsdName}, {"verdict", StableKeys::verdict(v)}},
                                         v == a.verdict ? "1" : "0"});
        }
        for (const Finding& finding : a.findings) {
            Labels labels = {{"disk", d.bsdName}, {"finding", StableKeys::finding(finding.kind())}};
            // One series per kind: a kind that occurs twice is still one finding to alert on.
            bool seen = false;
            for (const Sample& s : f.finding.samples) seen = seen || s.labels == labels;
            if (!seen) f.finding.samples.push_back({labels, "1"});
        }
        f.readable.samples.push_back({disk, d.outcome.reason() ? "0" : "1"});
        if (const SMARTReading* r = d.outcome.reading()) addNvme(f, disk, *r);
        if (const AtaReading* r = d.outcome.ataReading()) addAta(f, disk, *r);
    }
    return e.text();
}

}  // namespace quenwick::ReportPrometheus
