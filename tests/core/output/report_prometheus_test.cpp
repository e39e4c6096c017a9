/*
 * Checks the Prometheus text exposition built from the shared fixture machine. The whole output
 * goes through Python checkers for the parser and naming rules and for the example alert rules,
 * and through promtool when it was found at configure time. Other tests look for exact sample
 * lines, so a changed value, label order or escape shows up as a missing line. Absent values are
 * checked as missing series rather than zeros. Each test builds the text afresh from
 * outputFixtureFacts and outputFixtureDisks, so the tests share no state.
 */
#include "core/output/report_prometheus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/build_info.h"
#include "core/health/health_judge.h"
#include "core/present/stable_keys.h"
#include "output_check.h"
#include "output_fixture.h"

namespace quenwick {
namespace {

std::string fixtureMetrics() {
    return ReportPrometheus::text(testing::outputFixtureFacts(), testing::outputFixtureDisks());
}

// Splits on newlines with getline, so a final newline adds no empty line and the count in
// NoDisksLeavesOnlyTheCheckTime is exactly the written lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so a mere prefix, such as the same series with another value, never counts
// as a match.
bool hasLine(const std::string& text, const std::string& line) {
    for (const auto& l : linesOf(text)) {
        if (l == line) return true;
    }
    return false;
}

TEST(ReportPrometheus, FixtureMachinePassesTheParserAndTheNamingRules) {
    const std::string metrics = fixtureMetrics();
    const auto run = testing::runChecker("check_prometheus.py", {}, metrics);
    // An exit status of 0 means the checker accepted the text; the messages and the metrics are
    // printed only on failure.
    EXPECT_EQ(run.status, 0) << run.messages << metrics;
}

// The checker must catch the mistakes it is there for, or passing it says nothing.
TEST(ReportPrometheus, CheckerRefusesWhatPrometheusWouldNot) {
    const std::string good =
        "# HELP quenwick_disk_readable Readable.\n"
        "# TYPE quenwick_disk_readable gauge\n"
        "quenwick_disk_readable{device=\"sda\"} 1\n";
    // The good exposition is checked first, so a checker that refuses everything cannot pass the
    // loop below.
    ASSERT_EQ(testing::runChecker("check_prometheus.py", {}, good).status, 0);
    // Each bad text differs from the accepted shape in one way: a counter without _total, a unit
    // in hours, a mixed-case name, a sample with no HELP or TYPE, the same series twice, an
    // unclosed label quote, or a sample with a timestamp.
    for (const char* bad : {
             "# HELP quenwick_disk_errors Errors.\n# TYPE quenwick_disk_errors counter\n"
             "quenwick_disk_errors 1\n",
             "# HELP quenwick_disk_power_on_hours Hours.\n"
             "# TYPE quenwick_disk_power_on_hours gauge\nquenwick_disk_power_on_hours 1\n",
             "# HELP quenwick_diskTemp T.\n# TYPE quenwick_diskTemp gauge\nquenwick_diskTemp 1\n",
             "quenwick_disk_readable{device=\"sda\"} 1\n",
             "# HELP quenwick_disk_readable R.\n# TYPE quenwick_disk_readable gauge\n"
             "quenwick_disk_readable{device=\"sda\"} 1\nquenwick_disk_readable{device=\"sda\"} 0\n",
             "# HELP quenwick_disk_readable R.\n# TYPE quenwick_disk_readable gauge\n"
             "quenwick_disk_readable{device=\"sda} 1\n",
             "# HELP quenwick_disk_readable R.\n# TYPE quenwick_disk_readable gauge\n"
             "quenwick_disk_readable{device=\"sda\"} 1 1765652855000\n",
         }) {
        EXPECT_EQ(testing::runChecker("check_prometheus.py", {}, bad).status, 1) << bad;
    }
}

TEST(ReportPrometheus, VerdictIsAStateSetHoldingTheJudgesVerdict) {
    const std::string metrics = fixtureMetrics();
    for (const DiskInfo& disk : testing::outputFixtureDisks()) {
        // The verdict is taken from the judge itself rather than written out, so the test follows
        // the judge if the fixture's verdicts change.
        const Verdict current = HealthJudge::assess(disk).verdict;
        // Every disk, readable or not, has one series per verdict with 1 only on the current one,
        // so a query can select the verdict by label.
        for (Verdict v :
             {Verdict::healthy, Verdict::caution, Verdict::danger, Verdict::unreadable}) {
            const std::string line = "quenwick_disk_verdict{device=\"" + disk.bsdName +
                                     "\",verdict=\"" + StableKeys::verdict(v) + "\"} " +
                                     (v == current ? "1" : "0");
            EXPECT_TRUE(hasLine(metrics, line)) << line;
        }
    }
}

TEST(ReportPrometheus, ValuesAreInBaseUnitsAndExact) {
    const std::string metrics = fixtureMetrics();
    // The timestamp line uses whole seconds since the epoch, so the expected value is truncated
    // the same way.
    const auto checked = std::chrono::duration_cast<std::chrono::seconds>(
        testing::outputFixtureFacts().checkedAt.time_since_epoch());
    // Power-on time is converted from hours to seconds: nvme0n1's 6180 hours, as the JSON report
    // gives them, become 6180 × 3600 = 22248000, and sda's 12034 become 43322400. The media error
    // and error log counts sit at 2^64 - 1 and at 2^64 and must appear with every digit.
    for (const std::string& line : {
             "quenwick_last_check_timestamp_seconds " + std::to_string(checked.count()),
             std::string("quenwick_build_info{version=\"") + build::version + "\"} 1",
             std::string("quenwick_disk_info{device=\"nvme0n1\",model=\"WD_BLACK SN770 1TB\","
                         "serial=\"22047A801234\",wwn=\"eui.e8238fa6bf530001001b448b4a1b2c3d\","
                         "firmware=\"731030WD\",connection=\"builtIn\"} 1"),
             std::string("quenwick_disk_info{device=\"sda\",model=\"CT500MX500SSD1\","
                         "serial=\"2113E5921F4A\",wwn=\"\",firmware=\"M3CR046\","
                         "connection=\"sata\"} 1"),
             std::string("quenwick_disk_size_bytes{device=\"nvme0n1\"} 1000204886016"),
             std::string("quenwick_disk_temperature_celsius{device=\"nvme0n1\"} 38.85"),
             std::string("quenwick_disk_wear_ratio{device=\"nvme1n1\"} 1.03"),
             std::string("quenwick_disk_available_spare_ratio{device=\"nvme1n1\"} 0.61"),
             std::string("quenwick_disk_available_spare_threshold_ratio{device=\"nvme1n1\"} 0.1"),
             std::string("quenwick_disk_data_written_bytes_total{device=\"nvme0n1\"} "
                         "25000000000000"),
             std::string("quenwick_disk_power_on_seconds_total{device=\"nvme0n1\"} 22248000"),
             std::string("quenwick_disk_critical_temperature_seconds_total{device=\"nvme1n1\"} "
                         "5700"),
             std::string("quenwick_disk_media_errors_total{device=\"nvme1n1\"} "
                         "18446744073709551615"),
             std::string("quenwick_disk_error_log_entries_total{device=\"nvme1n1\"} "
                         "18446744073709551616"),
             std::string("quenwick_disk_finding{device=\"nvme1n1\",finding=\"reliabilityDegraded\","
                         "severity=\"danger\"} 1"),
             std::string("quenwick_disk_finding{device=\"sda\",finding=\"ataPendingSectors\","
                         "severity=\"caution\"} 1"),
             std::string("quenwick_disk_critical_warning{device=\"nvme1n1\","
                         "warning=\"reliabilityDegraded\"} 1"),
             std::string("quenwick_disk_critical_warning{device=\"nvme1n1\","
                         "warning=\"spareBelowThreshold\"} 0"),
             std::string("quenwick_disk_critical_warning{device=\"nvme0n1\","
                         "warning=\"reliabilityDegraded\"} 0"),
             std::string("quenwick_disk_unreadable_reason{device=\"sdc\",reason=\"needsAdmin\"} 1"),
             std::string("quenwick_disk_unreadable_reason{device=\"sde\",reason=\"asleep\"} 1"),
             std::string("quenwick_disk_power_on_approximate{device=\"sda\"} 0"),
             std::string("quenwick_disk_readable{device=\"sda\"} 1"),
             std::string("quenwick_disk_readable{device=\"sdc\"} 0"),
             std::string("quenwick_disk_temperature_celsius{device=\"sda\"} 34"),
             std::string("quenwick_disk_power_on_seconds_total{device=\"sda\"} 43322400"),
             std::string("quenwick_disk_ata_smart_status{device=\"sda\",status=\"passed\"} 1"),
             std::string("quenwick_disk_ata_smart_status{device=\"sda\",status=\"failing\"} 0"),
             std::string("quenwick_disk_ata_reallocated_sectors{device=\"sda\"} 8"),
             std::string("quenwick_disk_ata_pending_sectors{device=\"sda\"} 2"),
             std::string("quenwick_disk_ata_reported_uncorrectable_errors_total{device=\"sda\"} 0"),
         }) {
        // Each missing line prints the whole exposition, so a changed value can be found next to
        // the expected one.
        EXPECT_TRUE(hasLine(metrics, line)) << line << "\n" << metrics;
    }
    // Values a disk does not have are left out, not written as 0.
    for (const char* absent : {"quenwick_disk_temperature_celsius{device=\"nvme1n1\"}",
                               "quenwick_disk_ata_offline_uncorrectable_sectors{device=\"sda\"}",
                               "quenwick_disk_wear_ratio{device=\"sdc\"}",
                               "quenwick_disk_media_errors_total{device=\"sdb\"}",
                               "quenwick_disk_unreadable_reason{device=\"sda\"}",
                               "quenwick_disk_critical_warning{device=\"sda\"}",
                               // all ones in 199: a placeholder, not 2^48 - 1 errors
                               "quenwick_disk_ata_udma_crc_errors_total{device=\"sda\"}"}) {
        // A substring search on the series name with its labels, so any value on that series fails
        // the check.
        EXPECT_EQ(metrics.find(absent), std::string::npos) << absent;
    }
}

// The newest self-test: a state set of its result, and the power-on time at its end with the
// kind of test; no series at all for a disk that keeps no self-test log.
TEST(ReportPrometheus, NewestSelfTestIsAStateSetAndTheTimeItEnded) {
    const std::string metrics = fixtureMetrics();
    const struct {
        const char* device;
        const char* current;  // null: no series
        const char* endedAt;  // null: no series
    } cases[] = {
        {"nvme0n1", "passed", "{device=\"nvme0n1\",test=\"extended\"} 21960000"},
        {"nvme1n1", "failed", "{device=\"nvme1n1\",test=\"short\"} 75564000"},
        {"sda", "none", nullptr},
        {"sdd", nullptr, nullptr},
        {"sdc", nullptr, nullptr},
    };
    // A null current means the disk has no result series at all, which differs from a series
    // holding none. sda keeps a log with no recorded test, so its none series is 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        for (const char* result : {"passed", "failed", "aborted", "none"}) {
            const std::string series = std::string("quenwick_disk_self_test_result{device=\"") +
                                       c.device + "\",result=\"" + result + "\"}";
            if (c.current == nullptr) {
                EXPECT_EQ(metrics.find(series), std::string::npos) << series;
                continue;
            }
            const std::string line = series + " " + (std::string(result) == c.current ? "1" : "0");
            EXPECT_TRUE(hasLine(metrics, line)) << line;
        }
        // The end time is the newest test's power-on hours times 3600: nvme0n1's 6100 hours give
        // 21960000 and nvme1n1's 20990 give 75564000.
        const std::string ended =
            std::string("quenwick_disk_self_test_power_on_seconds{device=\"") + c.device + "\"";
        // The prefix stops before the closing brace, so for disks without an end time the search
        // fails on the series whatever test label follows.
        if (c.endedAt == nullptr) {
            EXPECT_EQ(metrics.find(ended), std::string::npos) << ended;
        } else {
            EXPECT_TRUE(hasLine(
                metrics, std::string("quenwick_disk_self_test_power_on_seconds") + c.endedAt));
        }
    }
}

TEST(ReportPrometheus, LabelValuesAreEscapedAndValidUtf8) {
    const std::string metrics = fixtureMetrics();
    // The model's quote, backslash and newline become backslash escapes in the label value, and
    // the byte that is not UTF-8 becomes U+FFFD, as in the JSON report. Empty serial, wwn and
    // firmware still get their labels, as empty strings.
    EXPECT_TRUE(hasLine(metrics,
                        "quenwick_disk_info{device=\"sdb\",model=\"Portable \\\"SSD\\\" \\\\ 1TB\\n"
                        "\xEF\xBF\xBD\",serial=\"\",wwn=\"\",firmware=\"\",connection=\"usb\"} 1"))
        << metrics;
}

TEST(ReportPrometheus, NoDisksLeavesOnlyTheCheckTime) {
    const std::string metrics = ReportPrometheus::text(testing::outputFixtureFacts(), {});
    const auto lines = linesOf(metrics);
    // The six lines are the HELP, TYPE and sample of the build info and then of the last check
    // time, so indices 1 and 4 are the two TYPE lines.
    ASSERT_EQ(lines.size(), 6u) << metrics;
    EXPECT_EQ(lines[1], "# TYPE quenwick_build_info gauge");
    EXPECT_EQ(lines[4], "# TYPE quenwick_last_check_timestamp_seconds gauge");
    EXPECT_EQ(testing::runChecker("check_prometheus.py", {}, metrics).status, 0);
}

}  // namespace
}  // namespace quenwick

namespace quenwick {
namespace {

// The rules file is read from the source tree under docs at test time.
const std::string kRules = std::string(QUENWICK_SOURCE_DIR) + "/docs/prometheus/quenwick-rules.yml";

// The example alert rules match on the names and label values the output really has.
TEST(ReportPrometheus, ExampleAlertRulesNameMetricsTheOutputHas) {
    const std::string metrics = fixtureMetrics();
    const auto run = testing::runChecker("check_rules.py", {kRules}, metrics);
    EXPECT_EQ(run.status, 0) << run.messages;
    // Without the families the rules use, the check must complain.
    std::string renamed = metrics;
    const std::string from = "quenwick_disk_readable", to = "quenwick_disk_readable_now";
    // The search resumes after the replacement because the new name begins with the old one;
    // searching from the same spot would match it again forever.
    for (auto at = renamed.find(from); at != std::string::npos;
         at = renamed.find(from, at + to.size())) {
        renamed.replace(at, from.size(), to);
    }
    EXPECT_EQ(testing::runChecker("check_rules.py", {kRules}, renamed).status, 1);
}

// Debian's promtool, where it is installed (it comes with the whole Prometheus server, so CI
// relies on the parser and rules above): the linter of the Prometheus project itself.
TEST(ReportPrometheus, PromtoolChecksTheFixtureMachineAndTheRules) {
    const std::string promtool = QUENWICK_PROMTOOL;
    // QUENWICK_PROMTOOL is empty when configuration found no promtool.
    if (promtool.empty()) GTEST_SKIP() << "promtool was not found when configuring";
    const std::string file = ::testing::TempDir() + "quenwick-fixture.prom";
    // Binary mode writes the text byte for byte. The temporary stream is flushed and closed at the
    // end of the statement, before promtool reads the file.
    std::ofstream(file, std::ios::binary) << fixtureMetrics();
    for (const std::string& command :
         {promtool + " check metrics < " + file, promtool + " check rules " + kRules}) {
        // 2>&1 joins promtool's error output to what the pipe reads, so its complaints land in
        // messages.
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string messages;
        char buffer[4096];
        // Reads until fread returns 0, at end of output or on error.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            messages.append(buffer, n);
        }
        // pclose returns the command's wait status, which is 0 only when it exited with 0.
        EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << messages;
        // promtool check metrics exits 0 on lint findings too; they are printed.
        if (command.find("check metrics") != std::string::npos) {
            EXPECT_TRUE(messages.empty()) << messages;
        }
    }
}

}  // namespace
}  // namespace quenwick
