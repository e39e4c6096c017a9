// DiskScanner::readHealth and outcomeFrom: the mapping from the probe's code, record and status
// to a ReadOutcome, for every way a disk can end up unreadable.
#include "core/health/read_health.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "fake_transport.h"
#include "page_fixture.h"

namespace quenwick::testing {
namespace {

using DiskScanner::outcomeFrom;
using DiskScanner::readHealth;

// Wraps a reason in an unreadable outcome so the expected values in the tables stay short.
ReadOutcome unreadable(UnreadableReason r) {
    return ReadOutcome::unreadable(std::move(r));
}

// The whole chain with a fake controller: probe, decoding, mapping.
ReadOutcome readThrough(FakeTransport& fake, const Connection& connection = Connection::builtIn()) {
    auto table = fake.table();
    qw_smart_result result{};
    std::int32_t status = 0;
    const int code = qw_nvme_read_smart_with(&table, "/dev/nvme0", &result, &status);
    return outcomeFrom(code, result, status, connection);
}
using O = UnreadableReason::Origin;

// The fake keeps openResult 7 and has no queued ioctl results, so the command succeeds and the
// page is copied into the 512-byte buffer.
ReadOutcome readPage(const Page& page, const Connection& connection = Connection::builtIn()) {
    FakeTransport fake;
    fake.page = page;
    return readThrough(fake, connection);
}

// Each field gets a distinct nonzero value, so a field mapped into the wrong member of
// SMARTReading shows up as a mismatch.
qw_smart_result plausibleRecord() {
    qw_smart_result r{};
    r.critical_warning = 0x04;
    r.available_spare = 100;
    r.spare_threshold = 10;
    r.percentage_used = 3;
    r.temperature_celsius = 42.85;
    r.temperature_valid = 1;
    r.media_errors = {1, 2};
    r.error_log_entries = {3, 4};
    r.data_units_written = {5, 6};
    r.power_on_hours = {7, 8};
    r.critical_temperature_minutes = 9;
    return r;
}

// Only code 0 builds a reading. temperature_valid = 1 makes temperatureCelsius present, and every
// field is copied across one to one.
TEST(OutcomeFrom, Code0BuildsTheReadingFromTheRecord) {
    const ReadOutcome o = outcomeFrom(0, plausibleRecord(), 0, Connection::builtIn());
    ASSERT_TRUE(o.isRead());
    SMARTReading expected;
    expected.criticalWarning = 0x04;
    expected.availableSpare = 100;
    expected.spareThreshold = 10;
    expected.percentageUsed = 3;
    expected.temperatureCelsius = 42.85;
    expected.mediaErrors = {1, 2};
    expected.errorLogEntries = {3, 4};
    expected.dataUnitsWritten = {5, 6};
    expected.powerOnHours = {7, 8};
    expected.criticalTemperatureMinutes = 9;
    EXPECT_EQ(*o.reading(), expected);
}

TEST(OutcomeFrom, InvalidTemperatureIsAbsent) {
    qw_smart_result r = plausibleRecord();
    r.temperature_valid = 0;
    const ReadOutcome o = outcomeFrom(0, r, 0, Connection::builtIn());
    ASSERT_TRUE(o.isRead());
    EXPECT_FALSE(o.reading()->temperatureCelsius.has_value());
}

// Code 1 is no health log, 2 an open errno, 3 an ioctl errno, 4 values out of range and 5 an NVMe
// device status. Any other code, including -1, becomes a plain failed(status) with no origin.
TEST(OutcomeFrom, CodesToReasons) {
    struct Case {
        int code;
        std::int32_t status;
        Connection connection;
        ReadOutcome expected;
    };
    const qw_smart_result record = plausibleRecord();
    // Only code 1 depends on the connection: USB gives usbBridge, every other connection gives
    // notSupported for that connection.
    const Case cases[] = {
        // no health log, on USB / on any other connection
        {1, 0, Connection::usb(), unreadable(UnreadableReason::usbBridge())},
        {1, 0, Connection::sata(), unreadable(UnreadableReason::notSupported(Connection::sata()))},
        {1, 0, Connection::builtIn(),
         unreadable(UnreadableReason::notSupported(Connection::builtIn()))},
        {1, 0, Connection::externalPCIe(),
         unreadable(UnreadableReason::notSupported(Connection::externalPCIe()))},
        {1, 0, Connection::other("Virtio"),
         unreadable(UnreadableReason::notSupported(Connection::other("Virtio")))},
        // the node cannot be opened: its errno, or 0
        {2, EACCES, Connection::builtIn(), unreadable(UnreadableReason::failed(13, O::openErrno))},
        {2, 0, Connection::builtIn(), unreadable(UnreadableReason::failed(0, O::openErrno))},
        // the ioctl fails with an errno; the controller answers with an NVMe status
        {3, EIO, Connection::builtIn(), unreadable(UnreadableReason::failed(5, O::commandErrno))},
        {3, EACCES, Connection::builtIn(),
         unreadable(UnreadableReason::failed(13, O::commandErrno))},
        {5, 0x4002, Connection::usb(),
         unreadable(UnreadableReason::failed(0x4002, O::deviceStatus))},
        {5, 13, Connection::builtIn(), unreadable(UnreadableReason::failed(13, O::deviceStatus))},
        // the highest bit set: a negative code with the same 32 bits
        {3, static_cast<std::int32_t>(0xE00002C2u), Connection::builtIn(),
         unreadable(UnreadableReason::failed(-536870206, O::commandErrno))},
        // spare or threshold above 100, whatever the record says
        {4, 0, Connection::builtIn(), unreadable(UnreadableReason::invalidValues())},
        {4, 0, Connection::usb(), unreadable(UnreadableReason::invalidValues())},
        // anything unexpected
        {7, 42, Connection::builtIn(), unreadable(UnreadableReason::failed(42))},
        {-1, 0, Connection::builtIn(), unreadable(UnreadableReason::failed(0))},
    };
    // The same plausible record is passed in every case, so the expected reasons rest on the code,
    // status and connection alone.
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeFrom(c.code, record, c.status, c.connection), c.expected)
            << "code " << c.code << " status " << c.status;
    }
}

// Code 0 can still be rejected. Spare and threshold both 0 are rejected, and so is a record with
// no temperature, no power-on hours and no data written.
TEST(OutcomeFrom, ImplausibleReadingsAreInvalidValues) {
    const auto invalid = unreadable(UnreadableReason::invalidValues());
    qw_smart_result r = plausibleRecord();
    r.available_spare = 0;
    r.spare_threshold = 0;
    EXPECT_EQ(outcomeFrom(0, r, 0, Connection::builtIn()), invalid) << "spare and threshold 0";

    r = plausibleRecord();
    r.temperature_valid = 0;
    r.power_on_hours = {0, 0};
    r.data_units_written = {0, 0};
    EXPECT_EQ(outcomeFrom(0, r, 0, Connection::builtIn()), invalid) << "nothing real";
    // A counter with only its high half nonzero still counts as real data.
    r.power_on_hours = {0, 1};
    EXPECT_TRUE(outcomeFrom(0, r, 0, Connection::builtIn()).isRead()) << "high half counts";

    r = plausibleRecord();
    // Spare 0 alone is accepted, because the threshold stays at 10.
    r.available_spare = 0;  // exhausted spare with a real threshold is plausible
    EXPECT_TRUE(outcomeFrom(0, r, 0, Connection::builtIn()).isRead());
}

// Decoding edge cases, each through the probe with a prepared page.
TEST(ReadHealthChain, TemperatureEdgeCases) {
    struct Case {
        unsigned kelvins;
        std::optional<double> celsius;
    };
    // The readable range runs from 254 K (-19.15 °C) to 393 K (119.85 °C). 253 K and 394 K give no
    // temperature at all, not a clamped one.
    const Case cases[] = {
        {316, 42.85}, {253, std::nullopt}, {254, -19.15}, {393, 119.85}, {394, std::nullopt}};
    for (const auto& c : cases) {
        Page p = pageWith(c.kelvins);
        // Byte 128 is the low byte of power-on hours.
        p[128] = 1;  // one power-on hour keeps the reading plausible without a temperature
        const ReadOutcome o = readPage(p);
        ASSERT_TRUE(o.isRead()) << c.kelvins;
        const auto& t = o.reading()->temperatureCelsius;
        ASSERT_EQ(t.has_value(), c.celsius.has_value()) << c.kelvins;
        if (t) {
            EXPECT_NEAR(*t, *c.celsius, 1e-9) << c.kelvins;
        }
    }
    // Bytes 0x3C and 0x01 give 0x013C = 316 K = 42.85 °C, which confirms the bytes are read low
    // byte first.
    Page bytes = pageWith(0);
    bytes[1] = 0x3C;
    bytes[2] = 0x01;
    const ReadOutcome o = readPage(bytes);
    ASSERT_TRUE(o.isRead());
    EXPECT_NEAR(*o.reading()->temperatureCelsius, 42.85, 1e-9);
}

// 0 K yields no temperature, and with no hours or data written nothing real remains, so the page
// is rejected.
TEST(ReadHealthChain, ZeroKelvinsWithNothingElseIsInvalidValues) {
    EXPECT_EQ(readPage(pageWith(0)), unreadable(UnreadableReason::invalidValues()));
}

// Spare or threshold above 100 is rejected, whichever of the two it is.
TEST(ReadHealthChain, SpareAbove100IsInvalidValues) {
    EXPECT_EQ(readPage(pageWith(316, 101, 10)), unreadable(UnreadableReason::invalidValues()));
    EXPECT_EQ(readPage(pageWith(316, 50, 101)), unreadable(UnreadableReason::invalidValues()));
}

TEST(ReadHealthChain, AllZeroPageIsInvalidValues) {
    EXPECT_EQ(readPage(Page{}), unreadable(UnreadableReason::invalidValues()));
}

// Bytes 160 and 168 each set one byte in a different 8-byte half of media errors, so both halves
// must come out as 1.
TEST(ReadHealthChain, CountersWithBothHalves) {
    Page p = pageWith(316);
    p[160] = 1;
    p[168] = 1;
    const ReadOutcome o = readPage(p);
    ASSERT_TRUE(o.isRead());
    EXPECT_EQ(o.reading()->mediaErrors, (Counter128{1, 1}));
}

// The origin decides whether a failure is a refusal. EACCES and EPERM count as refusals when they
// come from open or the ioctl, but the same numbers returned as an NVMe status do not. A positive
// ioctl result is a device status, and a negative one is a negated errno.
TEST(ReadHealthChain, FailuresKeepWhereTheirCodeCameFrom) {
    struct Case {
        int openResult;
        int ioctlResult;
        UnreadableReason expected;
        bool refusal;
    };
    // INT32_MIN has no positive counterpart. It is expected to come through unchanged as a command
    // errno that is not a refusal.
    const Case cases[] = {
        {-EACCES, 0, UnreadableReason::failed(EACCES, O::openErrno), true},
        {-EPERM, 0, UnreadableReason::failed(EPERM, O::openErrno), true},
        {-EWOULDBLOCK, 0, UnreadableReason::failed(EWOULDBLOCK, O::openErrno), false},
        {3, -EACCES, UnreadableReason::failed(EACCES, O::commandErrno), true},
        {3, -EPERM, UnreadableReason::failed(EPERM, O::commandErrno), true},
        {3, 0x4002, UnreadableReason::failed(0x4002, O::deviceStatus), false},
        // NVMe status 1 (invalid opcode) and 13 share their numbers with EPERM and EACCES.
        {3, 1, UnreadableReason::failed(1, O::deviceStatus), false},
        {3, 13, UnreadableReason::failed(13, O::deviceStatus), false},
        {3, INT32_MIN, UnreadableReason::failed(INT32_MIN, O::commandErrno), false},
    };
    for (const auto& c : cases) {
        FakeTransport transport;
        transport.openResult = c.openResult;
        // Only one ioctl result is queued; any later ioctl would answer 0.
        transport.ioctlResults = {c.ioctlResult};
        const ReadOutcome outcome = readThrough(transport);
        EXPECT_EQ(outcome, unreadable(c.expected)) << c.openResult << " " << c.ioctlResult;
        ASSERT_NE(outcome.reason(), nullptr);
        EXPECT_EQ(outcome.reason()->isRefusal(), c.refusal) << c.openResult << " " << c.ioctlResult;
    }
}

// readHealth itself, with the real probe: disks without a health source.
TEST(ReadHealth, NoHealthSourceIsNotSupportedOrUsbBridge) {
    EXPECT_EQ(readHealth(std::nullopt, Connection::usb()),
              unreadable(UnreadableReason::usbBridge()));
    EXPECT_EQ(readHealth(std::nullopt, Connection::sata()),
              unreadable(UnreadableReason::notSupported(Connection::sata())));
    EXPECT_EQ(readHealth(std::nullopt, Connection::other("Virtio")),
              unreadable(UnreadableReason::notSupported(Connection::other("Virtio"))));
    EXPECT_EQ(readHealth(std::string(), Connection::builtIn()),
              unreadable(UnreadableReason::notSupported(Connection::builtIn())));
}

// Uses the real transport. A missing path fails at open with ENOENT, while /dev/null opens fine
// and then rejects the NVMe ioctl with ENOTTY.
TEST(ReadHealth, RealProbeFailuresCarryErrno) {
    EXPECT_EQ(readHealth(std::string("/nonexistent/nvme0"), Connection::builtIn()),
              unreadable(UnreadableReason::failed(ENOENT, O::openErrno)));
    EXPECT_EQ(readHealth(std::string("/dev/null"), Connection::builtIn()),
              unreadable(UnreadableReason::failed(ENOTTY, O::commandErrno)));
}

}  // namespace
}  // namespace quenwick::testing
