// The text report, JSON and Prometheus say the same thing about a disk: the values the judge
// uses, and the same absences. A disk whose raw fields carry vendor bits and placeholders is where
// they used to part.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "core/health/health_judge.h"
#include "core/output/report.h"
#include "core/output/report_json.h"
#include "core/output/report_prometheus.h"
#include "core/text/l10n.h"
#include "output_fixture.h"

namespace quenwick {
namespace {

using L10n::text;
using nlohmann::json;

const std::string kLocale = "en_US";

// The disk without Device Statistics: 197 with vendor bits above a zero count, 199 all ones,
// the temperature only in attribute 194, power-on hours only in attribute 9.
DiskInfo olderDisk() {
    for (const DiskInfo& d : testing::outputFixtureDisks()) {
        if (d.bsdName == "sdd") return d;
    }
    ADD_FAILURE() << "the fixture has no sdd";
    return {};
}

// The value after "  LABEL: " in the text report; absent when the report has no such line.
std::optional<std::string> textValue(const std::string& report, const std::string& label) {
    std::istringstream in(report);
    const std::string prefix = "  " + label + ": ";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

// The value of the series NAME{device="sdd"}; absent when the exposition has none.
std::optional<std::string> metricValue(const std::string& metrics, const std::string& name) {
    std::istringstream in(metrics);
    const std::string prefix = name + "{device=\"sdd\"} ";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

TEST(ReportAgreement, TextJsonAndPrometheusShowTheJudgedValuesAndTheSameAbsences) {
    const DiskInfo disk = olderDisk();
    const std::string report = Report::text({disk}, kLocale, "Debian GNU/Linux 12");
    const json reading =
        json::parse(ReportJson::document(testing::outputFixtureFacts(), {disk}, kLocale))
            .at("disks")
            .at(0)
            .at("reading");
    const std::string metrics = ReportPrometheus::text(testing::outputFixtureFacts(), {disk});

    struct Row {
        const char* what;
        std::optional<std::string> textLabel;  // absent: the text report has no line for it
        std::optional<std::string> textShown;  // absent: the report has no line at all
        const char* jsonKey;
        json jsonValue;
        const char* metric;
        std::optional<std::string> metricShown;  // absent: no series
    };
    const std::string notReported = text("metric.ata.notReported");
    const Row rows[] = {
        {"pending: vendor bits above a zero count", text("metric.ata.pending"),
         text("metric.ata.sectors", {"0"}), "currentPendingSectors", 0,
         "quenwick_disk_ata_pending_sectors", "0"},
        {"connection errors: all ones is no count", text("metric.ata.connectionErrors"),
         notReported, "udmaCrcErrors", nullptr, "quenwick_disk_ata_udma_crc_errors_total",
         std::nullopt},
        {"temperature from 194 byte 0", text("metric.temperature"),
         text("metric.temperature.value", {"34"}), "temperatureCelsius", 34,
         "quenwick_disk_temperature_celsius", "34"},
        {"power-on hours from attribute 9, approximate", text("metric.powerOn"),
         text("metric.ata.powerOn.about", {"12,034"}), "powerOnHours", "12034",
         "quenwick_disk_power_on_seconds_total", "43322400"},
        {"power-on marked approximate", std::nullopt, std::nullopt, "powerOnHoursApproximate", true,
         "quenwick_disk_power_on_approximate", "1"},
        {"reallocated", text("metric.ata.reallocated"), text("metric.ata.sectors", {"0"}),
         "reallocatedSectors", 0, "quenwick_disk_ata_reallocated_sectors", "0"},
        {"uncorrectable: neither 198 nor 187", text("metric.ata.uncorrectable"), notReported,
         "offlineUncorrectableSectors", nullptr, "quenwick_disk_ata_offline_uncorrectable_sectors",
         std::nullopt},
        {"reported uncorrectable: no 187", std::nullopt, std::nullopt,
         "reportedUncorrectableErrors", nullptr,
         "quenwick_disk_ata_reported_uncorrectable_errors_total", std::nullopt},
        {"wear: no Device Statistics", text("metric.wear"), std::nullopt, "wearPercent", nullptr,
         "quenwick_disk_wear_ratio", std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.textLabel) {
            EXPECT_EQ(textValue(report, *row.textLabel), row.textShown) << row.what << "\n"
                                                                        << report;
        }
        EXPECT_EQ(reading.at(row.jsonKey), row.jsonValue) << row.what;
        EXPECT_EQ(metricValue(metrics, row.metric), row.metricShown) << row.what << "\n" << metrics;
    }
    // The raw fields stay in JSON as the disk gave them, apart from the judged values.
    for (const json& a : reading.at("attributes")) {
        if (a.at("id") == 197) {
            EXPECT_EQ(a.at("raw"), 0x0000FFFF00000000ull);
        } else if (a.at("id") == 199) {
            EXPECT_EQ(a.at("raw"), 0x0000FFFFFFFFFFFFull);
        }
    }
    // And the three agree with the judge: a healthy disk, no finding anywhere.
    EXPECT_EQ(HealthJudge::assess(disk).verdict, Verdict::healthy);
    EXPECT_EQ(metricValue(metrics, "quenwick_disk_readable"), "1");
    EXPECT_NE(metrics.find("quenwick_disk_verdict{device=\"sdd\",verdict=\"healthy\"} 1"),
              std::string::npos);
    EXPECT_EQ(metrics.find("quenwick_disk_finding"), std::string::npos) << metrics;
}

}  // namespace
}  // namespace quenwick
