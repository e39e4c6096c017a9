/*
 * Drives qw_ata_read_pages against FakeSgTransport. The fake records every CDB, direction, length,
 * timeout, sense room, open and close it is given, and answers through a swappable `disk` function
 * that by default behaves as the QEMU SATA disk. The tests pin the order of commands and which
 * answers end the reading, with what code and status. They also cover the fallback to the 12-byte
 * pass-through form and check that a failed reading leaves the pages zeroed. qemuExcept and both
 * build disks that differ from QEMU in one or two commands.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fake_sg_transport.h"
#include "probe/ata_probe.h"

namespace quenwick {
namespace {

using testing::Cdb;
using testing::FakeSgTransport;
using testing::Page;
using testing::SgAnswer;

// The CDBs as measured against the QEMU guest's SATA disk with a throwaway SG_IO probe.
const Cdb kCheckPowerMode = {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe5, 0};
const Cdb kIdentify = {0x85, 0x08, 0x0e, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xec, 0};
// The SMART commands share B0h at byte 14 and differ in byte 4, which is what qemuExcept matches
// as the feature; the self-test log also differs at byte 8.
const Cdb kReadData = {0x85, 0x08, 0x0e, 0, 0xd0, 0, 0x01, 0, 0, 0, 0x4f, 0, 0xc2, 0, 0xb0, 0};
const Cdb kReadThresholds = {0x85, 0x08, 0x0e, 0, 0xd1, 0, 0x01, 0,
                             0,    0,    0x4f, 0, 0xc2, 0, 0xb0, 0};
const Cdb kReturnStatus = {0x85, 0x06, 0x20, 0, 0xda, 0, 0, 0, 0, 0, 0x4f, 0, 0xc2, 0, 0xb0, 0};
const Cdb kSelfTestLog = {0x85, 0x08, 0x0e, 0, 0xd5, 0, 0x01, 0,
                          0x06, 0,    0x4f, 0, 0xc2, 0, 0xb0, 0};

// Wraps the one call every test makes; the table comes from the fake passed in, so the probe's
// opens, sends and closes land in that fake's records.
int read(FakeSgTransport& fake, qw_ata_pages& pages, std::int32_t& status) {
    const qw_ata_transport t = fake.table();
    return qw_ata_read_pages(&t, "/dev/sda", &pages, &status);
}

TEST(AtaProbe, QemuDiskGetsEveryCommandByteForByte) {
    FakeSgTransport fake;
    qw_ata_pages pages;
    std::int32_t status = -1;
    // ASSERT, so a failed reading stops the test before the pages are inspected.
    ASSERT_EQ(read(fake, pages, status), QW_ATA_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/sda"});
    // 9 is the descriptor the fake's open hands back here, the same value the sequence cases give
    // as openResult, so this shows the one opened device is closed exactly once.
    EXPECT_EQ(fake.closed, std::vector<int>{9});
    // RETURN STATUS before any page: the drive's verdict never depends on them.
    const std::vector<Cdb> expected = {kCheckPowerMode, kIdentify,       kReturnStatus,
                                       kReadData,       kReadThresholds, kSelfTestLog};
    EXPECT_EQ(fake.cdbs, expected);
    const std::vector<int> directions = {SG_DXFER_NONE,     SG_DXFER_FROM_DEV, SG_DXFER_NONE,
                                         SG_DXFER_FROM_DEV, SG_DXFER_FROM_DEV, SG_DXFER_FROM_DEV};
    EXPECT_EQ(fake.directions, directions);
    // Register-only commands move no data (length 0 with SG_DXFER_NONE); every page comes in as
    // 512 bytes from the device.
    EXPECT_EQ(fake.lengths, (std::vector<unsigned>{0, 512, 0, 512, 512, 512}));
    // A page gets the 60 s smartmontools allows; the register-only commands the short limit.
    const std::vector<unsigned> timeouts = {QW_ATA_TIMEOUT_MS,      QW_ATA_DATA_TIMEOUT_MS,
                                            QW_ATA_TIMEOUT_MS,      QW_ATA_DATA_TIMEOUT_MS,
                                            QW_ATA_DATA_TIMEOUT_MS, QW_ATA_DATA_TIMEOUT_MS};
    EXPECT_EQ(fake.timeouts, timeouts);
    // Every command, data or not, must leave at least 32 bytes for sense, where the register
    // answers come back.
    for (unsigned room : fake.senseRoom) EXPECT_GE(room, 32u);

    EXPECT_EQ(pages.smart_status, QW_ATA_STATUS_PASSED);
    EXPECT_EQ(pages.present, unsigned(QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA |
                                      QW_ATA_HAS_THRESHOLDS | QW_ATA_HAS_SELFTEST_LOG));
    const Page identify = testing::ataPage("qemu-7.2-identify.hex");
    // The stored IDENTIFY page is the QEMU fixture byte for byte.
    EXPECT_TRUE(std::equal(identify.begin(), identify.end(), pages.identify));
}

// Word 84 sits at bytes 168 and 169, low byte first: for 0x4020, byte 168 gets 0x20 and byte 169
// gets 0x40.
Page withFeatureWord84(std::uint16_t w84) {
    Page p = testing::ataPage("qemu-7.2-identify.hex");
    p[168] = w84 & 0xFF;
    p[169] = w84 >> 8;
    return p;
}

// A disk with General Purpose Logging whose Device Statistics list pages 0, 1, 5 (not 7).
SgAnswer statisticsDisk(const Cdb& cdb) {
    // Only IDENTIFY and opcode 2Fh are changed; every other command falls through to the QEMU
    // disk.
    if (cdb[14] == 0xEC) return testing::dataIn(withFeatureWord84(0x4020));
    if (cdb[14] == 0x2F) {
        Page p{};
        p[0] = 1;
        // Log 0 page 0 is the directory, which holds the page count of log N at byte 2N, so log
        // 04h's count sits at byte 8.
        if (cdb[8] == 0x00 && cdb[10] == 0) {
            p[2 * 0x04] = 8;  // log 04h has 8 pages
        } else if (cdb[8] == 0x04 && cdb[10] == 0) {
            // Page 0 of log 04h: byte 8 holds the count 3 and bytes 9 to 11 the listed pages 0, 1
            // and 5.
            p[8] = 3;
            p[9] = 0;
            p[10] = 1;
            p[11] = 5;
        } else if (cdb[8] == 0x04) {
            // Any other page of log 04h echoes its page number in byte 2, so the test can tell
            // which slot received which page.
            p[2] = cdb[10];
        } else {
            // Any other log is aborted.
            return testing::aborted();
        }
        return testing::dataIn(p);
    }
    return testing::qemuDisk(cdb);
}

TEST(AtaProbe, DeviceStatisticsOnlyForListedPagesThroughReadLogExt) {
    FakeSgTransport fake;
    fake.disk = statisticsDisk;
    qw_ata_pages pages;
    std::int32_t status = 0;
    ASSERT_EQ(read(fake, pages, status), QW_ATA_OK);
    // Keeps only the opcode 2Fh commands, in the order they were sent.
    std::vector<Cdb> logCommands;
    for (const Cdb& c : fake.cdbs)
        if (c[14] == 0x2F) logCommands.push_back(c);
    const auto readLogExt = [](std::uint8_t log, std::uint8_t page) {
        return Cdb{0x85, 0x09, 0x0e, 0, 0, 0, 0x01, 0, log, 0, page, 0, 0, 0, 0x2f, 0};
    };
    // The directory first, then the page list, then only the listed pages 1 and 5; page 7 is never
    // asked for because the list leaves it out.
    EXPECT_EQ(logCommands, (std::vector<Cdb>{readLogExt(0x00, 0), readLogExt(0x04, 0),
                                             readLogExt(0x04, 1), readLogExt(0x04, 5)}));
    EXPECT_TRUE(pages.present & QW_ATA_HAS_STATISTICS_1);
    EXPECT_TRUE(pages.present & QW_ATA_HAS_STATISTICS_5);
    EXPECT_FALSE(pages.present & QW_ATA_HAS_STATISTICS_7);
    // Slot 1 holds page 5, because only page 5's answer has 5 in byte 2.
    EXPECT_EQ(pages.statistics[1][2], 5);
}

// One row: the disk, what open returns (a negative errno refuses it), the expected return code and
// status, and how many commands the fake must have seen.
struct SequenceCase {
    const char* name;
    std::function<SgAnswer(const Cdb&)> disk;
    int openResult;
    int code;
    std::int32_t status;
    std::size_t commandsSent;
};

// Answers `answer` to the command with opcode `command` (and SMART feature, when given).
std::function<SgAnswer(const Cdb&)> qemuExcept(std::uint8_t command, int feature, SgAnswer answer) {
    return [=](const Cdb& cdb) {
        // A negative feature matches on the opcode alone; otherwise byte 4 must equal it as well,
        // which tells apart the SMART commands that share B0h.
        if (cdb[14] == command && (feature < 0 || cdb[4] == feature)) return answer;
        return testing::qemuDisk(cdb);
    };
}

// The first disk's answer where it differs from QEMU's, else the second's.
std::function<SgAnswer(const Cdb&)> both(std::function<SgAnswer(const Cdb&)> first,
                                         std::function<SgAnswer(const Cdb&)> second) {
    // Lets two overrides on different commands be combined. The comparison covers all five fields,
    // so an override that happens to equal QEMU's answer counts as no override.
    return [=](const Cdb& cdb) {
        const SgAnswer a = first(cdb);
        const SgAnswer q = testing::qemuDisk(cdb);
        const bool same = a.ioctlResult == q.ioctlResult && a.scsiStatus == q.scsiStatus &&
                          a.hostStatus == q.hostStatus && a.sense == q.sense && a.data == q.data;
        return same ? second(cdb) : a;
    };
}

Page zeroPage() {
    return Page{};
}

// Makes the ioctl itself fail with a negative errno; the cases expect COMMAND_FAILED with the
// positive errno as the status.
SgAnswer ioctlFails(int error) {
    SgAnswer a;
    a.ioctlResult = -error;
    return a;
}

TEST(AtaProbe, EndsAtTheFirstAnswerThatEndsTheReading) {
    // Two canned answers: one the probe reports as ETIMEDOUT, and a check condition that carries
    // no sense bytes.
    const SgAnswer timedOut{0, 0, 0x0003, 0, {}, std::nullopt};
    const SgAnswer noSense{0, 0x02, 0, 0x08, {}, std::nullopt};
    const SequenceCase cases[] = {
        {"open refused", testing::qemuDisk, -EACCES, QW_ATA_OPEN_FAILED, EACCES, 0},
        {"no CAP_SYS_RAWIO", qemuExcept(0xE5, -1, ioctlFails(EPERM)), 9, QW_ATA_COMMAND_FAILED,
         EPERM, 1},
        {"standby: nothing else is sent", qemuExcept(0xE5, -1, testing::registers(0x00, 0, 0)), 9,
         QW_ATA_ASLEEP, 0, 1},
        {"standby_y", qemuExcept(0xE5, -1, testing::registers(0x01, 0, 0)), 9, QW_ATA_ASLEEP, 0, 1},
        {"idle is awake", qemuExcept(0xE5, -1, testing::registers(0x80, 0, 0)), 9, QW_ATA_OK, 0, 6},
        {"power mode without registers", qemuExcept(0xE5, -1, SgAnswer{}), 9, QW_ATA_REFUSED, 0, 1},
        {"bridge without pass-through: asked once more in the 12-byte form",
         qemuExcept(0xE5, -1, testing::illegalRequest()), 9, QW_ATA_REFUSED, 0x052000, 2},
        {"check condition without sense", qemuExcept(0xE5, -1, noSense), 9, QW_ATA_REFUSED, 0, 1},
        {"command timed out", qemuExcept(0xEC, -1, timedOut), 9, QW_ATA_COMMAND_FAILED, ETIMEDOUT,
         2},
        {"identify aborted", qemuExcept(0xEC, -1, testing::aborted()), 9, QW_ATA_REFUSED, 0x0b0000,
         2},
        {"identify all zero", qemuExcept(0xEC, -1, testing::dataIn(zeroPage())), 9, QW_ATA_BAD_DATA,
         QW_ATA_HAS_IDENTIFY, 2},
        {"identify says SMART is off",
         qemuExcept(0xEC, -1,
                    [] {
                        Page p = testing::ataPage("qemu-7.2-identify.hex");
                        // Clears bit 0 of byte 170, the low byte of word 85.
                        p[170] &= 0xFE;
                        return testing::dataIn(p);
                    }()),
         9, QW_ATA_SMART_OFF, 0, 2},
        {"identify says no SMART",
         qemuExcept(0xEC, -1,
                    [] {
                        Page p = testing::ataPage("qemu-7.2-identify.hex");
                        // Clears bit 0 of byte 164, the low byte of word 82.
                        p[164] &= 0xFE;
                        return testing::dataIn(p);
                    }()),
         9, QW_ATA_NO_SMART, 0, 2},
        // SMART DISABLE in QEMU: IDENTIFY still says enabled, every SMART command aborts with
        // resid 0 and an untouched buffer.
        {"SMART commands aborted",
         [](const Cdb& cdb) {
             // Every B0h command aborts, so the reading stops after RETURN STATUS and READ DATA:
             // four commands in all, counting CHECK POWER MODE and IDENTIFY.
             return cdb[14] == 0xB0 ? testing::aborted() : testing::qemuDisk(cdb);
         },
         9, QW_ATA_SMART_OFF, 0x0b0000, 4},
        {"read data zeroed but GOOD, no RETURN STATUS",
         both(qemuExcept(0xB0, 0xDA, testing::aborted()),
              qemuExcept(0xB0, 0xD0, testing::dataIn(zeroPage()))),
         9, QW_ATA_BAD_DATA, QW_ATA_HAS_SMART_DATA, 4},
        {"read data zeroed, RETURN STATUS passed: the reading goes on",
         qemuExcept(0xB0, 0xD0, testing::dataIn(zeroPage())), 9, QW_ATA_OK, 0, 4},
        {"read data checksum broken: handed on for the decoder",
         qemuExcept(0xB0, 0xD0,
                    [] {
                        Page p = testing::ataPage("qemu-7.2-smart-data.hex");
                        // Flipping one bit in byte 20 breaks the page checksum, yet the probe
                        // still answers OK and hands the page on unchecked.
                        p[20] ^= 1;
                        return testing::dataIn(p);
                    }()),
         9, QW_ATA_OK, 0, 6},
        {"read data refused, no RETURN STATUS",
         both(qemuExcept(0xB0, 0xDA, testing::aborted()),
              qemuExcept(0xB0, 0xD0, testing::illegalRequest())),
         9, QW_ATA_REFUSED, 0x052000, 4},
        {"return status timed out: nothing more is sent", qemuExcept(0xB0, 0xDA, timedOut), 9,
         QW_ATA_COMMAND_FAILED, ETIMEDOUT, 3},
        {"read data timed out after passed: nothing more is sent", qemuExcept(0xB0, 0xD0, timedOut),
         9, QW_ATA_COMMAND_FAILED, ETIMEDOUT, 4},
        {"read data timed out after failing: the verdict is kept, nothing more is sent",
         both(qemuExcept(0xB0, 0xDA, testing::registers(0, 0xF4, 0x2C)),
              qemuExcept(0xB0, 0xD0, timedOut)),
         9, QW_ATA_OK, 0, 4},
        {"thresholds declined: the table stays", qemuExcept(0xB0, 0xD1, testing::aborted()), 9,
         QW_ATA_OK, 0, 6},
        {"self-test log fails in transit", qemuExcept(0xB0, 0xD5, ioctlFails(EIO)), 9,
         QW_ATA_COMMAND_FAILED, EIO, 6},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSgTransport fake;
        fake.disk = c.disk;
        fake.openResult = c.openResult;
        qw_ata_pages pages;
        // Fills the pages with 0xAB so that any failure path leaving a field untouched shows up in
        // the checks below.
        std::memset(&pages, 0xAB, sizeof pages);
        std::int32_t status = -1;
        EXPECT_EQ(read(fake, pages, status), c.code);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(fake.cdbs.size(), c.commandsSent);
        // A close is expected only when open succeeded; a refused open leaves nothing to close.
        EXPECT_EQ(fake.closed.size(), c.openResult >= 0 ? 1u : 0u);
        if (c.code != QW_ATA_OK) {
            // Nothing half-read is handed on.
            EXPECT_EQ(pages.present, 0u);
            EXPECT_TRUE(qw_ata_page_all_zero(pages.identify));
            EXPECT_EQ(pages.smart_status, QW_ATA_STATUS_UNKNOWN);
        }
    }
}

TEST(AtaProbe, ABridgeThatRefusesTheLongFormIsAskedOnceInTheShortForm) {
    FakeSgTransport fake;
    // only12 makes the fake refuse every 16-byte CDB.
    fake.only12 = true;
    fake.disk = statisticsDisk;  // offers Device Statistics, which need READ LOG EXT
    qw_ata_pages pages;
    std::int32_t status = 0;
    ASSERT_EQ(read(fake, pages, status), QW_ATA_OK);
    EXPECT_EQ(pages.smart_status, QW_ATA_STATUS_PASSED);
    EXPECT_TRUE(pages.present & QW_ATA_HAS_SMART_DATA);
    // CHECK POWER MODE in both forms, then the whole reading in the short form, without the
    // 48-bit READ LOG EXT.
    ASSERT_GE(fake.cdbLengths.size(), 2u);
    EXPECT_EQ(fake.cdbLengths[0], 16u);
    for (std::size_t i = 1; i < fake.cdbLengths.size(); ++i) EXPECT_EQ(fake.cdbLengths[i], 12u);
    // The fake records both attempts as the same Cdb, so only the recorded length tells the two
    // forms apart.
    EXPECT_EQ(fake.cdbs[0], fake.cdbs[1]) << "the same command in the other form";
    // The short form never carries READ LOG EXT, so the statistics flags stay clear even though
    // this disk offers them.
    for (const Cdb& c : fake.cdbs) EXPECT_NE(c[14], 0x2F);
    EXPECT_EQ(pages.present & (QW_ATA_HAS_STATISTICS_1 | QW_ATA_HAS_STATISTICS_5), 0u);

    // A bridge that refuses both forms is asked twice and nothing more.
    FakeSgTransport neither;
    // Every command is refused, so after both forms of the first command the probe gives up.
    neither.disk = [](const Cdb&) { return testing::illegalRequest(); };
    EXPECT_EQ(read(neither, pages, status), QW_ATA_REFUSED);
    EXPECT_EQ(status, 0x052000);
    EXPECT_EQ(neither.cdbLengths, (std::vector<unsigned>{16, 12}));
}

// Whatever RETURN STATUS answers, the reading still returns OK and only smart_status varies.
// Missing registers, an abort or any pair other than the two known answers give UNKNOWN.
TEST(AtaProbe, ReturnStatusAnswers) {
    struct Case {
        const char* name;
        SgAnswer answer;
        int smartStatus;
    };
    const Case cases[] = {
        {"passed", testing::registers(0, 0x4F, 0xC2), QW_ATA_STATUS_PASSED},
        {"failing", testing::registers(0, 0xF4, 0x2C), QW_ATA_STATUS_FAILING},
        {"good status, registers missing", SgAnswer{}, QW_ATA_STATUS_UNKNOWN},
        {"aborted", testing::aborted(), QW_ATA_STATUS_UNKNOWN},
        {"other registers", testing::registers(0, 0x00, 0x00), QW_ATA_STATUS_UNKNOWN},
    };
    for (const Case& c : cases) {
        FakeSgTransport fake;
        fake.disk = qemuExcept(0xB0, 0xDA, c.answer);
        qw_ata_pages pages;
        std::int32_t status = 0;
        ASSERT_EQ(read(fake, pages, status), QW_ATA_OK) << c.name;
        EXPECT_EQ(pages.smart_status, c.smartStatus) << c.name;
    }
}

// A null or empty path, or null pages, returns NO_DEVICE before anything is opened, and the status
// is reset to 0 from its preset of -1.
TEST(AtaProbe, NullArgumentsSendNothing) {
    FakeSgTransport fake;
    const qw_ata_transport t = fake.table();
    qw_ata_pages pages;
    std::int32_t status = -1;
    EXPECT_EQ(qw_ata_read_pages(&t, nullptr, &pages, &status), QW_ATA_NO_DEVICE);
    EXPECT_EQ(qw_ata_read_pages(&t, "", &pages, &status), QW_ATA_NO_DEVICE);
    EXPECT_EQ(qw_ata_read_pages(&t, "/dev/sda", nullptr, &status), QW_ATA_NO_DEVICE);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fake.opened.empty());
}

}  // namespace
}  // namespace quenwick
