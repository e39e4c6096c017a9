// The raw log pages captured from QEMU 7.2's emulated controller decode to what nvme-cli and
// smartctl reported for them in the same boot, and are judged implausible (spare and
// threshold 0).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/health/read_health.h"
#include "fake_transport.h"
#include "page_fixture.h"

namespace quenwick::testing {
namespace {

// Parses a JSON file from the fixtures' pages directory; nlohmann::json::parse throws if the file
// is missing or is not valid JSON, so a broken fixture fails the test rather than comparing
// against nothing.
nlohmann::json readJson(const std::string& name) {
    std::ifstream in(fixturePath(name));
    return nlohmann::json::parse(in);
}

// nvme-cli prints 128-bit counters as decimal strings.
std::uint64_t counter(const nlohmann::json& j) {
    // stoull reads the decimal string, so a count that needs more than 64 bits throws out_of_range
    // instead of being silently truncated.
    return j.is_string() ? std::stoull(j.get<std::string>()) : j.get<std::uint64_t>();
}

// The parameter is a fixture's base name; every TEST_P runs once per boot listed in
// INSTANTIATE_TEST_SUITE_P.
class QemuPage : public ::testing::TestWithParam<const char*> {};

// Compares the decoder against both tools' JSON captured in the same boot, so a wrong offset or
// unit shows up as a disagreement with at least one of them.
TEST_P(QemuPage, DecodesLikeNvmeCliAndSmartctl) {
    const std::string base = GetParam();
    const Page page = readXxdPage(fixturePath(base + ".hex"));
    const auto nvme = readJson(base + ".nvme-smart-log.json");
    const auto smartctl = readJson(base + ".smartctl.json")["nvme_smart_health_information_log"];

    // The raw temperature is little-endian: 0x01 * 256 + 0x43 = 323 kelvins, which is the 49.85 °C
    // checked below.
    EXPECT_EQ(page[1], 0x43);
    EXPECT_EQ(page[2], 0x01);

    qw_smart_result r;
    ASSERT_EQ(qw_smart_decode(page.data(), &r), QW_SMART_OK);
    EXPECT_EQ(r.critical_warning, nvme["critical_warning"].get<int>());
    EXPECT_EQ(r.critical_warning, smartctl["critical_warning"].get<int>());
    // nvme-cli reports kelvins, so subtracting 273.15 must match the decoder exactly.
    EXPECT_NEAR(r.temperature_celsius, nvme["temperature"].get<int>() - 273.15, 1e-9);
    EXPECT_NEAR(r.temperature_celsius, 49.85, 1e-9);
    // smartctl reports whole degrees Celsius: lround(49.85) is 50.
    EXPECT_EQ(std::lround(r.temperature_celsius), smartctl["temperature"].get<int>());
    EXPECT_EQ(r.temperature_valid, 1);
    EXPECT_EQ(r.available_spare, nvme["avail_spare"].get<int>());
    EXPECT_EQ(r.spare_threshold, nvme["spare_thresh"].get<int>());
    EXPECT_EQ(r.percentage_used, nvme["percent_used"].get<int>());
    EXPECT_EQ(r.data_units_written.low, counter(nvme["data_units_written"]));
    EXPECT_EQ(r.data_units_written.low, smartctl["data_units_written"].get<std::uint64_t>());
    // Checking that the high half is 0 and the low half is not keeps the comparison from passing
    // on an all-zero counter.
    EXPECT_EQ(r.data_units_written.high, 0u);
    EXPECT_NE(r.data_units_written.low, 0u);
    EXPECT_EQ(r.power_on_hours.low, counter(nvme["power_on_hours"]));
    EXPECT_EQ(r.media_errors.low, counter(nvme["media_errors"]));
    EXPECT_EQ(r.error_log_entries.low, counter(nvme["num_err_log_entries"]));
    EXPECT_EQ(r.critical_temperature_minutes, nvme["critical_comp_time"].get<std::uint32_t>());
    EXPECT_EQ(r.power_on_hours.high | r.media_errors.high | r.error_log_entries.high, 0u);
}

// The probe itself succeeds, which is why status is first set to -1: the check that it becomes 0
// shows the probe wrote it. The mapping then rejects the page, which has spare and threshold both
// 0.
TEST_P(QemuPage, IsReadButJudgedImplausible) {
    FakeTransport fake;
    fake.page = readXxdPage(fixturePath(std::string(GetParam()) + ".hex"));
    auto table = fake.table();
    qw_smart_result r;
    std::int32_t status = -1;
    // With no queued ioctl results, the fake answers 0 and copies the page into the probe's
    // 512-byte buffer.
    const int code = qw_nvme_read_smart_with(&table, "/dev/nvme0", &r, &status);
    EXPECT_EQ(code, QW_SMART_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DiskScanner::outcomeFrom(code, r, status, Connection::builtIn()),
              ReadOutcome::unreadable(UnreadableReason::invalidValues()));
}

INSTANTIATE_TEST_SUITE_P(Recorded, QemuPage,
                         ::testing::Values("qemu-7.2-warning-00", "qemu-7.2-warning-04"));

// Pins values that do not depend on the JSON, so a replaced fixture file is noticed even if its
// JSON is replaced with it.
TEST(QemuPageValues, Boot00) {
    qw_smart_result r;
    const Page page = readXxdPage(fixturePath("qemu-7.2-warning-00.hex"));
    ASSERT_EQ(qw_smart_decode(page.data(), &r), QW_SMART_OK);
    EXPECT_EQ(r.critical_warning, 0);
    EXPECT_EQ(r.data_units_written.low, 3u);
    EXPECT_EQ(r.available_spare, 0);
    EXPECT_EQ(r.spare_threshold, 0);
}

TEST(QemuPageValues, Boot04HasReliabilityDegraded) {
    qw_smart_result r;
    const Page page = readXxdPage(fixturePath("qemu-7.2-warning-04.hex"));
    ASSERT_EQ(qw_smart_decode(page.data(), &r), QW_SMART_OK);
    EXPECT_EQ(r.critical_warning, 0x04);
    EXPECT_EQ(r.data_units_written.low, 1u);
}

}  // namespace
}  // namespace quenwick::testing
