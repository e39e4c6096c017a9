// The NVMe Device Self-test log (06h): pages built entry by entry, decoded and judged.
#include "core/health/nvme_self_test.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/health/health_judge.h"
#include "core/health/newest_self_test.h"

namespace quenwick {
namespace {

using Log = std::array<std::uint8_t, NvmeSelfTest::logSize>;

// One log entry as a test writes it. The trailing fields default to zero, so a row names only what
// it checks.
struct Entry {
    Entry(std::uint8_t test, std::uint8_t result, std::uint64_t powerOnHours = 0,
          std::uint8_t segment = 0, std::uint8_t valid = 0, std::uint32_t nsid = 0,
          std::uint64_t lba = 0)
        : test(test),
          result(result),
          powerOnHours(powerOnHours),
          segment(segment),
          valid(valid),
          nsid(nsid),
          lba(lba) {}
    // Written into the high nibble of the entry's first byte.
    std::uint8_t test;    // self-test code
    // Written into the low nibble of the entry's first byte; Fh marks the entry as unused.
    std::uint8_t result;  // result nibble
    std::uint64_t powerOnHours;
    std::uint8_t segment;
    std::uint8_t valid;  // bit 0 namespace, bit 1 failing LBA
    std::uint32_t nsid;
    std::uint64_t lba;
};

// Writes the low `bytes` bytes of v, least significant first. For example, v = 0x123456 with 8
// bytes gives 56 34 12 00 00 00 00 00.
void putLittleEndian(std::uint8_t* p, std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A log as a controller writes it: unused entries carry result Fh, the rest newest first.
Log page(std::uint8_t operation, std::uint8_t completion, const std::vector<Entry>& entries) {
    // The page is zeroed first, so the fields no entry writes stay 0.
    Log log{};
    log[0] = operation;
    log[1] = completion;
    // The page holds twenty 28-byte entries starting at offset 4. All are marked unused before any
    // real entry is written.
    for (std::size_t i = 0; i < 20; ++i) log[4 + i * 28] = 0x0F;
    // Entries overwrite slots in the order given, so index 0 is the newest.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = log.data() + 4 + i * 28;
        const Entry& x = entries[i];
        // 0x0F is cleared by the entry's own test and result. Test 2 with result 7, for example,
        // gives 0x27.
        e[0] = static_cast<std::uint8_t>(x.test << 4 | x.result);
        e[1] = x.segment;
        e[2] = x.valid;
        // In each entry, bytes 4–11 hold the power-on hours, 12–15 the namespace and 16–23 the
        // LBA, all little-endian.
        putLittleEndian(e + 4, x.powerOnHours, 8);
        putLittleEndian(e + 12, x.nsid, 4);
        putLittleEndian(e + 16, x.lba, 8);
    }
    return log;
}

// A healthy NVMe reading whose only possible findings come from the decoded log. decode yields an
// optional, so a rejected page leaves selfTest empty.
SMARTReading readingWith(const Log& log) {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.temperatureCelsius = 40;
    r.powerOnHours = {9000, 0};
    r.selfTest = NvmeSelfTest::decode(log.data());
    return r;
}

// Operation 2 with completion 40 is in progress. The single entry is still decoded, with segment,
// namespace and LBA absent.
TEST(NvmeSelfTestLog, InProgressAt40Percent) {
    const auto log = NvmeSelfTest::decode(page(0x02, 40, {{1, 0, 700}}).data());
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->inProgress());
    EXPECT_EQ(log->currentOperation, 2);
    EXPECT_EQ(log->completionPercent, 40);
    ASSERT_EQ(log->results.size(), 1u);
    EXPECT_EQ(log->results[0],
              (NvmeSelfTestResult{1, 0, std::nullopt, 700, std::nullopt, std::nullopt}));
    EXPECT_FALSE(log->failure);
    // Only the low nibble names the operation and seven bits the completion.
    const auto masked = NvmeSelfTest::decode(page(0xF1, 0x80 | 40, {}).data());
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->currentOperation, 1);
    EXPECT_EQ(masked->completionPercent, 40);
    // A completion above 100 or a null page makes decode return nothing at all.
    EXPECT_FALSE(NvmeSelfTest::decode(page(0x01, 101, {}).data())) << "no such completion";
    EXPECT_FALSE(NvmeSelfTest::decode(nullptr));
}

// The first entry's valid bits 0x03 keep namespace 1 and LBA 0x123456. The second entry's 0x00
// drops both. The failure is the newest failing entry, and failureCount counts both.
TEST(NvmeSelfTestLog, FailedSegmentKeepsWhatTheControllerMarkedValid) {
    const auto log = NvmeSelfTest::decode(
        page(0, 0, {{2, 7, 5000, 3, 0x03, 1, 0x123456}, {2, 7, 4000, 2, 0x00, 1, 0x99}}).data());
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->inProgress());
    ASSERT_EQ(log->results.size(), 2u);
    EXPECT_EQ(log->results[0], (NvmeSelfTestResult{2, 7, 3, 5000, 1u, 0x123456u}));
    EXPECT_EQ(log->results[1], (NvmeSelfTestResult{2, 7, 2, 4000, std::nullopt, std::nullopt}))
        << "namespace and LBA without their valid bits mean nothing";
    EXPECT_EQ(log->failure, log->results[0]);
    EXPECT_EQ(log->failureCount, 2u);
    // The segment belongs to result 7 alone.
    const auto unknown = NvmeSelfTest::decode(page(0, 0, {{1, 6, 10, 4}}).data());
    ASSERT_TRUE(unknown && unknown->failure);
    EXPECT_EQ(unknown->failure->segment, std::nullopt);
}

// Which results count, judged as failed ATA self-tests are: with the same finding.
TEST(NvmeSelfTestLog, JudgedAsFailedAtaSelfTests) {
    struct Case {
        const char* name;
        Log log;
        std::vector<Finding> findings;
    };
    // Results 5, 6 and 7 count as failures, including vendor test Eh. Aborts 1–4, 8 and 9 do not.
    // A newer extended pass clears an older failure, but a newer short pass does not. The newest
    // counting failure is named, with its power-on hours, which may exceed 32 bits.
    const std::vector<Case> cases = {
        {"in progress, nothing logged yet", page(1, 40, {}), {}},
        {"completed without error", page(0, 0, {{1, 0, 120}}), {}},
        {"failed segment",
         page(0, 0, {{2, 7, 5000, 3, 0x02, 0, 77}}),
         {Finding::ataSelfTestFailed(2, 5000)}},
        {"fatal error", page(0, 0, {{1, 5, 300}}), {Finding::ataSelfTestFailed(1, 300)}},
        {"unknown failed segment", page(0, 0, {{1, 6, 301}}), {Finding::ataSelfTestFailed(1, 301)}},
        {"vendor test failed",
         page(0, 0, {{0xE, 7, 302, 1}}),
         {Finding::ataSelfTestFailed(0xE, 302)}},
        {"aborted by the host", page(0, 0, {{2, 1, 10}}), {}},
        {"aborted by a reset, a namespace removal, a format",
         page(0, 0, {{2, 2}, {2, 3}, {2, 4}}),
         {}},
        {"aborted for an unknown reason or a sanitize", page(0, 0, {{2, 8}, {2, 9}}), {}},
        {"newer extended pass supersedes", page(0, 0, {{2, 0, 200}, {1, 7, 100, 1}}), {}},
        {"newer short pass does not",
         page(0, 0, {{1, 0, 200}, {2, 7, 100, 1}}),
         {Finding::ataSelfTestFailed(2, 100)}},
        {"the newest failure is told",
         page(0, 0, {{1, 5, 300}, {2, 7, 100, 1}}),
         {Finding::ataSelfTestFailed(1, 300)}},
        {"a 64-bit power-on count",
         page(0, 0, {{1, 5, 0x100000000ull}}),
         {Finding::ataSelfTestFailed(1, 0x100000000ull)}},
    };
    for (const auto& c : cases) {
        const Assessment a = HealthJudge::assess(readingWith(c.log));
        EXPECT_EQ(a.findings, c.findings) << c.name;
        // The baseline has no other finding, so any self-test finding must be what makes the
        // reading danger.
        EXPECT_EQ(a.verdict, c.findings.empty() ? Verdict::healthy : Verdict::danger) << c.name;
    }
}

TEST(NvmeSelfTestLog, UnusedEntriesAreLeftOutWhereverTheyAre) {
    Log log = page(0, 0, {{1, 0, 5}, {1, 0, 6}, {2, 7, 7, 1}});
    // Offset 4 + 28 is the second entry's first byte, and 0x1F is test 1 with result Fh.
    log[4 + 28] = 0x1F;  // the second entry unused
    const auto decoded = NvmeSelfTest::decode(log.data());
    ASSERT_TRUE(decoded);
    // The unused slot is skipped but the entry after it is kept, so results[1] is the failure at
    // hour 7.
    ASSERT_EQ(decoded->results.size(), 2u);
    EXPECT_EQ(decoded->results[1].powerOnHours, 7u);
    EXPECT_EQ(decoded->failureCount, 1u);
}

// The newest result as every output tells it, and the same through a whole reading.
TEST(NvmeSelfTestLog, NewestFinishedResult) {
    using enum SelfTestKind;
    using enum SelfTestOutcome;
    // The newest finished test is taken, passing over in-progress work and reserved results such
    // as Ah. An abort carries no address even when valid bit 1 is set. Vendor code Eh becomes
    // otherTest.
    struct Case {
        const char* name;
        Log log;
        std::optional<SelfTestResult> newest;
    };
    const std::vector<Case> cases = {
        {"never tested", page(0, 0, {}), std::nullopt},
        {"in progress, nothing logged yet", page(2, 40, {}), std::nullopt},
        {"in progress after a short pass: the pass", page(2, 40, {{1, 0, 700}}),
         SelfTestResult{shortTest, passed, 700, {}}},
        {"extended passed", page(0, 0, {{2, 0, 4660}, {1, 5, 10}}),
         SelfTestResult{extendedTest, passed, 4660, {}}},
        {"failed segment with its address", page(0, 0, {{2, 7, 5000, 3, 0x03, 1, 123456}}),
         SelfTestResult{extendedTest, failed, 5000, 123456}},
        {"an address not marked valid names none", page(0, 0, {{1, 7, 5001, 3, 0x01, 1, 99}}),
         SelfTestResult{shortTest, failed, 5001, {}}},
        {"fatal error", page(0, 0, {{1, 5, 12}}), SelfTestResult{shortTest, failed, 12, {}}},
        {"aborted by a Device Self-test command: no address",
         page(0, 0, {{2, 1, 13, 0, 0x02, 0, 77}}), SelfTestResult{extendedTest, aborted, 13, {}}},
        {"aborted by a sanitize", page(0, 0, {{2, 9, 14}}),
         SelfTestResult{extendedTest, aborted, 14, {}}},
        {"a reserved result is passed over", page(0, 0, {{1, 0xA, 20}, {1, 0, 19}}),
         SelfTestResult{shortTest, passed, 19, {}}},
        {"a vendor test", page(0, 0, {{0xE, 0, 21}}), SelfTestResult{otherTest, passed, 21, {}}},
        {"a 64-bit address", page(0, 0, {{2, 7, 22, 1, 0x02, 0, 0x123456789AB}}),
         SelfTestResult{extendedTest, failed, 22, 0x123456789ABull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = NvmeSelfTest::decode(c.log.data());
        ASSERT_TRUE(log);
        EXPECT_EQ(log->newest, c.newest);
        // A read log without a finished test gives a NewestSelfTest holding nothing. That differs
        // from the bare nullopt returned below when there is no log.
        EXPECT_EQ(SelfTests::newest(ReadOutcome::read(readingWith(c.log))),
                  NewestSelfTest{c.newest});
    }
    // A controller that gave no log says nothing about its tests.
    SMARTReading withoutLog = readingWith(page(0, 0, {}));
    // Dropping the log, or an unreadable disk, gives no answer at all rather than "never tested".
    withoutLog.selfTest.reset();
    EXPECT_EQ(SelfTests::newest(ReadOutcome::read(withoutLog)), std::nullopt);
    EXPECT_EQ(SelfTests::newest(ReadOutcome::unreadable(UnreadableReason::asleep())), std::nullopt);
}

}  // namespace
}  // namespace quenwick
