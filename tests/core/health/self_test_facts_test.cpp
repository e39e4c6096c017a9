// A disk's self-tests as its reading tells them: offered or not, the disk's own durations, and a
// test running now with how far it has come; from ATA SMART data bytes and the NVMe Device
// Self-test log.
#include "core/health/self_test_facts.h"

#include <gtest/gtest.h>

#include "ata_page_fixture.h"

namespace quenwick {
namespace {

using testing::AtaPageSet;

// Builds the SATA disk every ATA case reads: the decoded page set becomes an ATA read outcome, so
// SelfTests::facts reads the bytes each case changed.
DiskInfo ataDisk(const AtaPageSet& pages) {
    return DiskInfo("sda", "QEMU HARDDISK", Connection::sata(), 1 << 30, false, {},
                    ReadOutcome::readAta(pages.decode()));
}

// Builds an NVMe disk whose reading carries the given Device Self-test log, or none. The spare
// fields stay fixed, so only the log differs between the NVMe cases.
DiskInfo nvmeDisk(std::optional<NvmeSelfTestLog> log) {
    SMARTReading reading;
    reading.availableSpare = 100;
    reading.spareThreshold = 10;
    reading.selfTest = std::move(log);
    return DiskInfo("nvme0n1", "QEMU NVMe Ctrl", Connection::builtIn(), 1 << 30, true, {},
                    ReadOutcome::read(reading));
}

// A log with only the current operation and its completion percent set. These are the two fields
// the NVMe running cases vary.
NvmeSelfTestLog nvmeLog(std::uint8_t operation, std::uint8_t percent) {
    NvmeSelfTestLog log;
    log.currentOperation = operation;
    log.completionPercent = percent;
    return log;
}

// Expected facts for a disk that offers self-tests: offered is true, and the minutes and any
// running test come from the arguments.
SelfTestFacts offered(std::optional<std::uint32_t> shortMinutes,
                      std::optional<std::uint32_t> extendedMinutes,
                      std::optional<SelfTestRun> running = std::nullopt) {
    return SelfTestFacts{true, shortMinutes, extendedMinutes, running};
}

struct FactsCase {
    const char* name;
    DiskInfo disk;
    SelfTestFacts expected;
};

class SelfTestFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(SelfTestFactsTest, ReadsWhatTheDiskSaid) {
    // The case name is streamed so a failure shows which disk it was.
    EXPECT_EQ(SelfTests::facts(GetParam().disk), GetParam().expected) << GetParam().name;
}

// Recorded QEMU pages; each ATA case overrides single bytes of their SMART data page by offset.
// Zeroing 372 and 373 drops both estimates, so those bytes carry the short and extended minutes.
// With 0xFF at 373, the extended minutes come from the little-endian word at 375 and 376: 0x70 +
// 0x01 × 256 = 368. Byte 367 is the capability: 0x09 clears bit 4 and 0x18 clears bit 0 of 19h.
// Either makes self-tests not offered, while the minutes are still read and a running status is
// ignored.
const AtaPageSet qemu = AtaPageSet::qemu();
// Running ATA cases expect this kind, with percent done read from status byte 363. 0xF9 gives 10,
// 0xF1 gives 90 and 0xF0 gives 100, so done is 100 minus ten times the low nibble. 0xFC would be
// 100 − 120 and is held at 0. Status bytes whose high nibble is not F, such as 0x10 and 0x73, show
// no running test.
constexpr auto unknown = SelfTestRunKind::unknown;

// QEMU's SATA disk: capability 19h (bits 0, 3, 4), 2 minutes short, 54 extended, nothing running.
INSTANTIATE_TEST_SUITE_P(
    Ata, SelfTestFactsTest,
    ::testing::Values(
        FactsCase{"qemu as recorded", ataDisk(qemu), offered(2, 54)},
        FactsCase{"running, 90 % to go", ataDisk(qemu.smartData({{363, 0xF9}})),
                  offered(2, 54, SelfTestRun{unknown, 10})},
        FactsCase{"running, 10 % to go", ataDisk(qemu.smartData({{363, 0xF1}})),
                  offered(2, 54, SelfTestRun{unknown, 90})},
        FactsCase{"running, nothing to go", ataDisk(qemu.smartData({{363, 0xF0}})),
                  offered(2, 54, SelfTestRun{unknown, 100})},
        FactsCase{"running, a share past 100 %", ataDisk(qemu.smartData({{363, 0xFC}})),
                  offered(2, 54, SelfTestRun{unknown, 0})},
        FactsCase{"last test aborted by the host", ataDisk(qemu.smartData({{363, 0x10}})),
                  offered(2, 54)},
        FactsCase{"last test failed", ataDisk(qemu.smartData({{363, 0x73}})), offered(2, 54)},
        FactsCase{"extended minutes in the word at 375",
                  ataDisk(qemu.smartData({{373, 0xFF}, {375, 0x70}, {376, 0x01}})),
                  offered(2, 368)},
        FactsCase{"no estimates", ataDisk(qemu.smartData({{372, 0}, {373, 0}})),
                  offered(std::nullopt, std::nullopt)},
        FactsCase{"no self-tests (bit 4 clear), a stale running status",
                  ataDisk(qemu.smartData({{367, 0x09}, {363, 0xF5}})),
                  SelfTestFacts{false, 2, 54, std::nullopt}},
        FactsCase{"no off-line immediate (bit 0 clear)", ataDisk(qemu.smartData({{367, 0x18}})),
                  SelfTestFacts{false, 2, 54, std::nullopt}}));

// Without a log nothing is offered and the facts are a default SelfTestFacts. With a log the short
// estimate is 2 minutes and there is no extended estimate. Operation 1 runs a short test, 2 an
// extended one, and another nonzero value such as 0xE an unknown kind; the completion percent
// passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Nvme, SelfTestFactsTest,
    ::testing::Values(
        FactsCase{"no self-test log: not offered", nvmeDisk(std::nullopt), SelfTestFacts{}},
        FactsCase{"log, nothing running", nvmeDisk(nvmeLog(0, 0)), offered(2, std::nullopt)},
        FactsCase{"extended running at 40 %", nvmeDisk(nvmeLog(2, 40)),
                  offered(2, std::nullopt, SelfTestRun{SelfTestRunKind::extendedTest, 40})},
        FactsCase{"short running at 90 %", nvmeDisk(nvmeLog(1, 90)),
                  offered(2, std::nullopt, SelfTestRun{SelfTestRunKind::shortTest, 90})},
        FactsCase{"vendor test running", nvmeDisk(nvmeLog(0xE, 5)),
                  offered(2, std::nullopt, SelfTestRun{unknown, 5})}));

// A disk that could not be read, here because it is asleep, gives a default SelfTestFacts.
TEST(SelfTestFacts, UnreadableDiskOffersNothing) {
    const DiskInfo disk("sdb", "X", Connection::sata(), 1, false, {},
                        ReadOutcome::unreadable(UnreadableReason::asleep()));
    EXPECT_EQ(SelfTests::facts(disk), SelfTestFacts{});
}

TEST(SelfTestFacts, SmartDataWithoutTableGivesNoSelfTestFacts) {
    // RETURN STATUS alone: nothing of the data page is trusted, its self-test bytes neither.
    const AtaPageSet pages =
        qemu.changed([](qw_ata_pages& p) { p.present &= ~QW_ATA_HAS_SMART_DATA; });
    const DiskInfo disk = ataDisk(pages);
    // The disk still has an ATA reading, so "not offered" comes from the missing selfTests, not
    // from an unreadable outcome.
    ASSERT_TRUE(disk.outcome.ataReading());
    EXPECT_FALSE(disk.outcome.ataReading()->selfTests);
    EXPECT_FALSE(SelfTests::facts(disk).offered);
}

// minutes picks the estimate by kind; the unknown kind, which every ATA run has, gets none.
TEST(SelfTestFacts, MinutesFollowTheKind) {
    const SelfTestFacts f = offered(2, 112);
    EXPECT_EQ(f.minutes(SelfTestRunKind::shortTest), 2u);
    EXPECT_EQ(f.minutes(SelfTestRunKind::extendedTest), 112u);
    EXPECT_EQ(f.minutes(SelfTestRunKind::unknown), std::nullopt);
}

// Total estimate in minutes, percent done, and the minutes expected to be left.
struct LeftCase {
    std::uint32_t total;
    std::uint8_t done;
    std::uint32_t left;
};

class MinutesLeftTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(MinutesLeftTest, RoundsUpWhileTheTestRuns) {
    const LeftCase& c = GetParam();
    // The unary plus prints the uint8_t as a number rather than as a character.
    EXPECT_EQ(SelfTests::minutesLeft(c.total, c.done), c.left) << c.total << " min, " << +c.done;
}

// Minutes left are total × (100 − done) / 100 rounded up, and zero once done reaches 100 or more.
// For example, 112 at 40 % is 67.2, so 68; 2 at 90 % is 0.2, so 1; 600 at 50 % is exactly 300; and
// 54 at 130 % is 0.
INSTANTIATE_TEST_SUITE_P(Cases, MinutesLeftTest,
                         ::testing::Values(LeftCase{112, 0, 112}, LeftCase{112, 40, 68},
                                           LeftCase{112, 90, 12}, LeftCase{2, 90, 1},
                                           LeftCase{2, 99, 1}, LeftCase{54, 100, 0},
                                           LeftCase{54, 130, 0}, LeftCase{600, 50, 300}));

}  // namespace
}  // namespace quenwick
