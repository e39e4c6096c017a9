// The probe routine through a fake transport: every code, the exact command, the ENOTTY
// fallback, descriptors closed on every path, and the pure page decoding.
#include "probe/smart_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/nvme_ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "fake_transport.h"
#include "page_fixture.h"

namespace quenwick::testing {
namespace {

qw_smart_result filledWithGarbage() {
    qw_smart_result r;
    // 0xAB in every byte, padding included, shows whether a call writes the record at all.
    std::memset(&r, 0xAB, sizeof r);
    return r;
}

bool isAllZero(const qw_smart_result& r) {
    // The comparison covers every byte, padding included, so it passes only when the whole record
    // was zero-filled.
    qw_smart_result zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

struct Read {
    int code;
    std::int32_t status;
    qw_smart_result result;
};

Read readWith(FakeTransport& fake, const char* device = "/dev/nvme0") {
    auto table = fake.table();
    // Status and record start as values the code never produces, so each test sees exactly what
    // the call wrote.
    Read r{-1, 12345, filledWithGarbage()};
    r.code = qw_nvme_read_smart_with(&table, device, &r.result, &r.status);
    return r;
}

// Every descriptor that was opened was closed exactly once.
void expectClosedOnce(const FakeTransport& fake) {
    // A failed open or no open at all must leave nothing closed; otherwise the single close must
    // use the descriptor the fake handed out.
    if (fake.openResult >= 0 && !fake.opened.empty()) {
        ASSERT_EQ(fake.closed.size(), 1u);
        EXPECT_EQ(fake.closed[0], fake.openResult);
    } else {
        EXPECT_TRUE(fake.closed.empty());
    }
}

TEST(SmartProbe, NullOrEmptyDeviceIsCode1AndTouchesNothing) {
    for (const char* device : {static_cast<const char*>(nullptr), ""}) {
        FakeTransport fake;
        const Read r = readWith(fake, device);
        EXPECT_EQ(r.code, QW_SMART_NO_DEVICE);
        // Status is cleared to 0 even on the argument error, although it started at 12345.
        EXPECT_EQ(r.status, 0);
        qw_smart_result garbage = filledWithGarbage();
        EXPECT_EQ(std::memcmp(&r.result, &garbage, sizeof garbage), 0) << "record touched";
        EXPECT_TRUE(fake.opened.empty());
    }
}

TEST(SmartProbe, NullRecordIsCode1AndOpensNothing) {
    FakeTransport fake;
    auto table = fake.table();
    std::int32_t status = 77;
    EXPECT_EQ(qw_nvme_read_smart_with(&table, "/dev/nvme0", nullptr, &status), QW_SMART_NO_DEVICE);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fake.opened.empty());
    // The plain entry point with every argument null returns code 1 as well.
    EXPECT_EQ(qw_nvme_read_smart(nullptr, nullptr, nullptr), QW_SMART_NO_DEVICE);
}

TEST(SmartProbe, OpenFailureIsCode2WithErrno) {
    for (int err : {EACCES, EPERM, EWOULDBLOCK, ENOENT}) {
        FakeTransport fake;
        fake.openResult = -err;
        const Read r = readWith(fake);
        EXPECT_EQ(r.code, QW_SMART_OPEN_FAILED);
        EXPECT_EQ(r.status, err);
        // The record is zeroed before the open, so an early failure never leaves garbage.
        EXPECT_TRUE(isAllZero(r.result)) << "record zeroed before the open";
        EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/nvme0"});
        // After a failed open, no ioctl is attempted.
        EXPECT_TRUE(fake.requests.empty());
        expectClosedOnce(fake);
    }
}

TEST(SmartProbe, IoctlErrnoIsCode3AndClosesTheDescriptor) {
    FakeTransport fake;
    fake.page = pageWith(316);
    fake.ioctlResults = {-EACCES};
    const Read r = readWith(fake);
    EXPECT_EQ(r.code, QW_SMART_READ_FAILED);
    EXPECT_EQ(r.status, EACCES);
    EXPECT_TRUE(isAllZero(r.result));
    // Only ENOTTY triggers the second, older command; any other errno ends the read after one
    // request.
    EXPECT_EQ(fake.requests.size(), 1u) << "only ENOTTY falls back";
    expectClosedOnce(fake);
}

// A positive ioctl result is an NVMe status and is reported as code 5. Even 1 and 13, which share
// their numbers with EPERM and EACCES, must not be mistaken for errnos.
TEST(SmartProbe, NvmeStatusIsCode5WithThatStatus) {
    // DNR | Invalid Field in Command; Invalid Command Opcode (1) and 13, which are also the
    // numbers of EPERM and EACCES.
    for (int nvmeStatus : {0x4002, 1, 13}) {
        FakeTransport fake;
        fake.ioctlResults = {nvmeStatus};
        const Read r = readWith(fake);
        EXPECT_EQ(r.code, QW_SMART_DEVICE_STATUS) << nvmeStatus;
        EXPECT_EQ(r.status, nvmeStatus);
        EXPECT_TRUE(isAllZero(r.result));
        expectClosedOnce(fake);
    }
}

TEST(SmartProbe, StatusWithHighestBitKeepsItsBits) {
    FakeTransport fake;
    fake.ioctlResults = {INT_MIN};
    const Read r = readWith(fake);
    EXPECT_EQ(r.code, QW_SMART_READ_FAILED);
    // INT_MIN is negative, so it takes the errno path. Its negation does not fit in 32 bits, so
    // the status must come out as the same 80000000h bits.
    EXPECT_EQ(static_cast<std::uint32_t>(r.status), 0x80000000u);
    expectClosedOnce(fake);
}

TEST(SmartProbe, NullStatusIsAllowedOnEveryPath) {
    FakeTransport fake;
    // The same fake serves all three calls. The -EIO result is used by the first, and each later
    // call changes only the field it sets.
    fake.ioctlResults = {-EIO};
    auto table = fake.table();
    qw_smart_result result;
    EXPECT_EQ(qw_nvme_read_smart_with(&table, "/dev/nvme0", &result, nullptr),
              QW_SMART_READ_FAILED);
    fake.openResult = -EACCES;
    EXPECT_EQ(qw_nvme_read_smart_with(&table, "/dev/nvme0", &result, nullptr),
              QW_SMART_OPEN_FAILED);
    // Descriptor 3 restores a working open for the success case.
    fake.openResult = 3;
    fake.page = pageWith(316);
    EXPECT_EQ(qw_nvme_read_smart_with(&table, "/dev/nvme0", &result, nullptr), QW_SMART_OK);
}

TEST(SmartProbe, SendsExactlyOneGetLogPage02hCommand) {
    FakeTransport fake;
    fake.page = pageWith(316);
    const Read r = readWith(fake);
    ASSERT_EQ(r.code, QW_SMART_OK);
    ASSERT_EQ(fake.requests, std::vector<unsigned long>{NVME_IOCTL_ADMIN64_CMD});
    ASSERT_EQ(fake.commands64.size(), 1u);
    const nvme_passthru_cmd64& c = fake.commands64[0];
    EXPECT_EQ(c.opcode, 0x02);
    EXPECT_EQ(c.nsid, 0xFFFFFFFFu);
    // The SMART log is log 02h with NUMDL 127: 512 bytes are 128 dwords, counted from zero.
    EXPECT_EQ(c.cdw10, 0x02u | (127u << 16));
    EXPECT_EQ(c.data_len, 512u);
    EXPECT_NE(c.addr, 0u);
    EXPECT_GT(c.timeout_ms, 0u);
    EXPECT_LT(c.timeout_ms, 60000u) << "must be shorter than the kernel's default";
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.metadata, 0u);
    EXPECT_EQ(c.metadata_len, 0u);
    EXPECT_EQ(c.cdw2 | c.cdw3 | c.cdw11 | c.cdw12 | c.cdw13 | c.cdw14 | c.cdw15, 0u);
    // The fake records the buffer as it arrives, so the page cannot hold stale bytes even if the
    // device writes fewer than 512.
    EXPECT_EQ(fake.buffersSeen[0], Page{}) << "the buffer is zero-filled before the command";
    expectClosedOnce(fake);
}

TEST(SmartProbe, FallsBackToTheOlderCommandOnENOTTY) {
    FakeTransport fake;
    fake.page = pageWith(316);
    fake.ioctlResults = {-ENOTTY, 0};
    const Read r = readWith(fake);
    EXPECT_EQ(r.code, QW_SMART_OK);
    // 316 K − 273.15 gives 42.85 °C, which shows the fallback's page was decoded.
    EXPECT_DOUBLE_EQ(r.result.temperature_celsius, 316 - 273.15);
    ASSERT_EQ(fake.requests,
              (std::vector<unsigned long>{NVME_IOCTL_ADMIN64_CMD, NVME_IOCTL_ADMIN_CMD}));
    ASSERT_EQ(fake.commands32.size(), 1u);
    const nvme_passthru_cmd& c = fake.commands32[0];
    EXPECT_EQ(c.opcode, 0x02);
    EXPECT_EQ(c.nsid, 0xFFFFFFFFu);
    // The 32-bit command packs the same cdw10 as the 64-bit one: 007F0002h equals 02h | (127 <<
    // 16).
    EXPECT_EQ(c.cdw10, 0x007F0002u);
    EXPECT_EQ(c.data_len, 512u);
    EXPECT_NE(c.addr, 0u);
    EXPECT_GT(c.timeout_ms, 0u);
    EXPECT_EQ(fake.buffersSeen[1], Page{});
    expectClosedOnce(fake);
}

TEST(SmartProbe, FallbackFailureReportsTheSecondErrno) {
    FakeTransport fake;
    fake.ioctlResults = {-ENOTTY, -EACCES};
    const Read r = readWith(fake);
    EXPECT_EQ(r.code, QW_SMART_READ_FAILED);
    // After a fallback, the errno of the second command is the one reported.
    EXPECT_EQ(r.status, EACCES);
    EXPECT_EQ(fake.requests.size(), 2u);
    expectClosedOnce(fake);
}

TEST(SmartProbe, SpareOrThresholdAbove100IsCode4WithTheRecordFilled) {
    for (auto [spare, threshold] : {std::pair{101, 10}, std::pair{100, 101}, std::pair{255, 255}}) {
        FakeTransport fake;
        fake.page =
            pageWith(316, static_cast<std::uint8_t>(spare), static_cast<std::uint8_t>(threshold));
        const Read r = readWith(fake);
        EXPECT_EQ(r.code, QW_SMART_OUT_OF_RANGE);
        EXPECT_EQ(r.status, 0);
        // Code 4 still fills the decoded record, so callers can see the values that were out of
        // range.
        EXPECT_EQ(r.result.available_spare, spare);
        EXPECT_EQ(r.result.spare_threshold, threshold);
        EXPECT_EQ(r.result.temperature_valid, 1);
        expectClosedOnce(fake);
    }
    FakeTransport edge;
    edge.page = pageWith(316, 100, 100);
    // 100 is allowed for both fields; only values above it are code 4.
    EXPECT_EQ(readWith(edge).code, QW_SMART_OK);
}

TEST(SmartProbe, AllZeroPageReadsWithCode0) {
    FakeTransport fake;
    const Read r = readWith(fake);
    EXPECT_EQ(r.code, QW_SMART_OK);
    EXPECT_EQ(r.status, 0);
    // 0 K decodes to −273.15 °C and is flagged invalid, but the read still returns code 0.
    EXPECT_DOUBLE_EQ(r.result.temperature_celsius, -273.15);
    EXPECT_EQ(r.result.temperature_valid, 0);
    EXPECT_EQ(r.result.available_spare, 0);
}

TEST(SmartDecode, TemperatureRange) {
    struct Case {
        std::uint8_t lo, hi;
        double celsius;
        int valid;
    };
    // The temperature is a little-endian Kelvin value in bytes 1–2. The valid range runs from 254
    // K to 393 K inclusive, and Celsius is computed even where invalid.
    const Case cases[] = {
        {0x3C, 0x01, 42.85, 1},    // 316 K
        {0x00, 0x00, -273.15, 0},  // 0 K
        {253, 0, -20.15, 0},
        {254, 0, -19.15, 1},
        {0x89, 0x01, 119.85, 1},  // 393 K
        {0x8A, 0x01, 120.85, 0},  // 394 K
        {0x43, 0x01, 49.85, 1},   // QEMU's 323 K
        {0xFF, 0xFF, 65535 - 273.15, 0},
    };
    for (const auto& c : cases) {
        Page p = pageWith(0);
        p[1] = c.lo;
        p[2] = c.hi;
        qw_smart_result r;
        ASSERT_EQ(qw_smart_decode(p.data(), &r), QW_SMART_OK);
        EXPECT_NEAR(r.temperature_celsius, c.celsius, 1e-9) << int(c.lo) << "," << int(c.hi);
        EXPECT_EQ(r.temperature_valid, c.valid) << int(c.lo) << "," << int(c.hi);
    }
}

TEST(SmartDecode, EveryFieldFromItsBytes) {
    Page p{};
    p[0] = 0x1F;
    p[3] = 97;
    p[4] = 5;
    p[5] = 250;  // percentage used may exceed 100
    // put writes two little-endian 64-bit halves, low at `at` and high at `at + 8`, matching how
    // the decoder reads 128-bit counters.
    const auto put = [&p](std::size_t at, std::uint64_t low, std::uint64_t high) {
        for (int i = 0; i < 8; ++i) {
            p[at + i] = static_cast<std::uint8_t>(low >> (8 * i));
            p[at + 8 + i] = static_cast<std::uint8_t>(high >> (8 * i));
        }
    };
    put(48, 0x0102030405060708u, 0x1112131415161718u);
    put(128, 0x2122232425262728u, 0);
    // Both halves equal 1, so a decoder that confused them could not pass by accident.
    put(160, 1, 1);  // byte 160 = 1, byte 168 = 1
    put(176, 0xFFFFFFFFFFFFFFFFu, 0x8000000000000000u);
    // Bytes 196–199 form a little-endian 32-bit value: 01020304h.
    p[196] = 0x04;
    p[197] = 0x03;
    p[198] = 0x02;
    p[199] = 0x01;
    // Bytes the decoder must ignore.
    p[6] = p[32] = p[64] = p[144] = p[192] = p[200] = p[511] = 0xEE;

    qw_smart_result r;
    ASSERT_EQ(qw_smart_decode(p.data(), &r), QW_SMART_OK);
    EXPECT_EQ(r.critical_warning, 0x1F);
    EXPECT_EQ(r.available_spare, 97);
    EXPECT_EQ(r.spare_threshold, 5);
    EXPECT_EQ(r.percentage_used, 250);
    EXPECT_EQ(r.data_units_written.low, 0x0102030405060708u);
    EXPECT_EQ(r.data_units_written.high, 0x1112131415161718u);
    EXPECT_EQ(r.power_on_hours.low, 0x2122232425262728u);
    EXPECT_EQ(r.power_on_hours.high, 0u);
    EXPECT_EQ(r.media_errors.low, 1u);
    EXPECT_EQ(r.media_errors.high, 1u);
    EXPECT_EQ(r.error_log_entries.low, 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(r.error_log_entries.high, 0x8000000000000000u);
    EXPECT_EQ(r.critical_temperature_minutes, 0x01020304u);
}

TEST(SmartDecode, NullArgumentsAreCode1) {
    Page p{};
    qw_smart_result r;
    EXPECT_EQ(qw_smart_decode(nullptr, &r), QW_SMART_NO_DEVICE);
    EXPECT_EQ(qw_smart_decode(p.data(), nullptr), QW_SMART_NO_DEVICE);
}

TEST(SmartProbeGetLog, ReturnsTheRawPage) {
    FakeTransport fake;
    fake.page = pageWith(0x143);
    fake.page[511] = 0x5A;
    auto table = fake.table();
    Page page;
    page.fill(0xCC);
    std::int32_t status = 9;
    EXPECT_EQ(qw_nvme_get_smart_log(&table, "/dev/nvme3", page.data(), &status), QW_SMART_OK);
    EXPECT_EQ(status, 0);
    // On success the buffer, pre-filled with 0xCC, must match the device page byte for byte.
    EXPECT_EQ(page, fake.page);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/nvme3"});
    expectClosedOnce(fake);

    FakeTransport failing;
    failing.ioctlResults = {-EIO};
    auto t2 = failing.table();
    page.fill(0xCC);
    EXPECT_EQ(qw_nvme_get_smart_log(&t2, "/dev/nvme3", page.data(), &status), QW_SMART_READ_FAILED);
    EXPECT_EQ(status, EIO);
    // A failed read leaves the caller's buffer zero-filled, not holding the 0xCC fill.
    EXPECT_EQ(page, Page{}) << "no stale bytes after a failed read";
    EXPECT_EQ(qw_nvme_get_smart_log(&t2, "/dev/nvme3", nullptr, &status), QW_SMART_NO_DEVICE);
}

TEST(SmartProbeGetLog, SelfTestLogIsLog06hOfAllItsBytes) {
    FakeTransport fake;
    for (std::size_t i = 0; i < fake.selfTestLog.size(); ++i)
        fake.selfTestLog[i] = static_cast<std::uint8_t>(i * 13 + 1);
    auto table = fake.table();
    std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE> log;
    log.fill(0xCC);
    std::int32_t status = 9;
    EXPECT_EQ(qw_nvme_get_selftest_log(&table, "/dev/nvme1", log.data(), &status), QW_SMART_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, fake.selfTestLog);
    ASSERT_EQ(fake.commands64.size(), 1u);
    const nvme_passthru_cmd64& c = fake.commands64[0];
    EXPECT_EQ(c.opcode, 0x02);
    EXPECT_EQ(c.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(c.cdw10, 0x06u | (140u << 16)) << "564 bytes are 141 dwords";
    EXPECT_EQ(c.data_len, 564u);
    EXPECT_GT(c.timeout_ms, 0u);
    EXPECT_EQ(c.cdw11 | c.cdw12 | c.cdw13 | c.cdw14 | c.cdw15, 0u);
    expectClosedOnce(fake);

    // A controller without self-tests answers Invalid Log Page (status 0109h): no stale bytes.
    FakeTransport refusing;
    refusing.ioctlResults = {0x0109};
    auto t2 = refusing.table();
    log.fill(0xCC);
    EXPECT_EQ(qw_nvme_get_selftest_log(&t2, "/dev/nvme1", log.data(), &status),
              QW_SMART_DEVICE_STATUS);
    EXPECT_EQ(status, 0x0109);
    // A status answer also zero-fills the buffer, just as an errno failure does.
    EXPECT_EQ(log, (std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE>{}));
}

// The real transport, on nodes every machine has.
TEST(LinuxTransport, OpensReadOnlyCloseOnExecAndBlocking) {
    const qw_nvme_transport* t = qw_nvme_linux_transport();
    // This opens the real /dev/null, so the flags checked below are those of the Linux transport
    // itself.
    const int fd = t->open_node(t->context, "/dev/null");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    t->close_node(t->context, fd);
    // After close_node, F_GETFD on the same descriptor fails.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor closed";
}

TEST(LinuxTransport, ReportsErrnoValues) {
    qw_smart_result r;
    std::int32_t status = 0;
    EXPECT_EQ(qw_nvme_read_smart("/nonexistent/nvme0", &r, &status), QW_SMART_OPEN_FAILED);
    EXPECT_EQ(status, ENOENT);
    // /dev/null knows no NVMe ioctl: both commands answer ENOTTY.
    EXPECT_EQ(qw_nvme_read_smart("/dev/null", &r, &status), QW_SMART_READ_FAILED);
    // /dev/null answers ENOTTY to both ioctls, so the fallback runs and its ENOTTY is reported.
    EXPECT_EQ(status, ENOTTY);
}

}  // namespace
}  // namespace quenwick::testing
