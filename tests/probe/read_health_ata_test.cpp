/*
 * Checks how the ATA health path turns probe results into a ReadOutcome, using a scripted SG_IO
 * disk. The disk defaults to the QEMU answers, and qemuWith swaps out one SMART reply. The verdict
 * tests then run that outcome through HealthJudge::assess. DiskScanner keeps a process-wide memory
 * of refusing USB bridges, so tests that depend on it clear it first with forgetRefusedBridges.
 * The counts in the fake's cdbs and opened vectors show which commands were sent and whether a
 * device was opened at all.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/health/health_judge.h"
#include "core/health/read_health.h"
#include "fake_sg_transport.h"

namespace quenwick {
namespace {

using testing::Cdb;
using testing::FakeSgTransport;
using testing::Page;
using testing::SgAnswer;

ReadOutcome reason(UnreadableReason r) {
    return ReadOutcome::unreadable(std::move(r));
}

TEST(ReadAtaHealth, ProbeCodesBecomeReasons) {
    const Connection libata = Connection::builtIn();
    const Connection usb = Connection::usb();
    // No decoded pages: every case rests only on the code, the status and the connection.
    const qw_ata_pages none{};
    struct Case {
        const char* name;
        int code;
        std::int32_t status;
        Connection connection;
        ReadOutcome expected;
    };
    // The connection decides who gets the blame. A USB connection turns an abort (nonzero status),
    // bad data, a refusal or a timeout into usbBridgeRefused, while libata keeps smartOff,
    // ataDataInvalid, failed(EIO) or timedOut. A SMART_OFF with status 0 stays smartOff on both.
    // Missing privileges (EPERM) stay a command errno on either connection.
    const Case cases[] = {
        {"asleep", QW_ATA_ASLEEP, 0, libata, reason(UnreadableReason::asleep())},
        {"asleep behind USB", QW_ATA_ASLEEP, 0, usb, reason(UnreadableReason::asleep())},
        {"no SMART", QW_ATA_NO_SMART, 0, libata, reason(UnreadableReason::smartUnsupported())},
        {"SMART off by IDENTIFY", QW_ATA_SMART_OFF, 0, libata,
         reason(UnreadableReason::smartOff())},
        {"SMART off by an abort", QW_ATA_SMART_OFF, 0x0b0000, libata,
         reason(UnreadableReason::smartOff())},
        {"SMART off by IDENTIFY behind USB", QW_ATA_SMART_OFF, 0, usb,
         reason(UnreadableReason::smartOff())},
        {"abort behind USB is the bridge's", QW_ATA_SMART_OFF, 0x0b0000, usb,
         reason(UnreadableReason::usbBridgeRefused())},
        {"bad data", QW_ATA_BAD_DATA, QW_ATA_HAS_SMART_DATA, libata,
         reason(UnreadableReason::ataDataInvalid())},
        {"bad data behind USB", QW_ATA_BAD_DATA, QW_ATA_HAS_SMART_DATA, usb,
         reason(UnreadableReason::usbBridgeRefused())},
        {"refused on libata", QW_ATA_REFUSED, 0x052000, libata,
         reason(UnreadableReason::failed(EIO))},
        {"refused behind USB", QW_ATA_REFUSED, 0x052000, usb,
         reason(UnreadableReason::usbBridgeRefused())},
        {"no CAP_SYS_RAWIO", QW_ATA_COMMAND_FAILED, EPERM, libata,
         reason(UnreadableReason::failed(EPERM, UnreadableReason::Origin::commandErrno))},
        {"no CAP_SYS_RAWIO behind USB", QW_ATA_COMMAND_FAILED, EPERM, usb,
         reason(UnreadableReason::failed(EPERM, UnreadableReason::Origin::commandErrno))},
        {"open refused", QW_ATA_OPEN_FAILED, EACCES, libata,
         reason(UnreadableReason::failed(EACCES, UnreadableReason::Origin::openErrno))},
        {"timeout on libata: its own reason", QW_ATA_COMMAND_FAILED, ETIMEDOUT, libata,
         reason(UnreadableReason::timedOut())},
        {"an I/O error on libata stays a failure", QW_ATA_COMMAND_FAILED, EIO, libata,
         reason(UnreadableReason::failed(EIO, UnreadableReason::Origin::commandErrno))},
        {"timeout behind USB", QW_ATA_COMMAND_FAILED, ETIMEDOUT, usb,
         reason(UnreadableReason::usbBridgeRefused())},
        {"OK but pages do not decode", QW_ATA_OK, 0, libata,
         reason(UnreadableReason::ataDataInvalid())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiskScanner::ataOutcomeFrom(c.code, none, c.status, c.connection), c.expected)
            << c.name;
    }
}

TEST(ReadAtaHealth, QemuDiskIsRead) {
    // Clears the shared memory of refused bridges so this test does not depend on which tests ran
    // before it.
    DiskScanner::forgetRefusedBridges();
    FakeSgTransport fake;
    const qw_ata_transport t = fake.table();
    const ReadOutcome outcome = DiskScanner::readAtaHealth("/dev/sda", Connection::builtIn(), &t);
    ASSERT_TRUE(outcome.isAtaRead());
    EXPECT_EQ(outcome.ataReading()->model, "QEMU HARDDISK");
    EXPECT_EQ(outcome.ataReading()->status, AtaSmartStatus::passed);
    // The QEMU SMART data fixture is expected to decode to 7 attributes. Its self-test log fixture
    // yields no newest self-test status.
    EXPECT_EQ(outcome.ataReading()->attributes.size(), 7u);
    EXPECT_EQ(outcome.ataReading()->newestSelfTestStatus, std::nullopt);
}

TEST(ReadAtaHealth, ARefusingBridgeIsNotAskedAgain) {
    DiskScanner::forgetRefusedBridges();
    const std::string id = "152d:0578 A1B2 2-1.4";
    FakeSgTransport bridge;
    // Every command gets ILLEGAL REQUEST. The first read tries CHECK POWER MODE in the 16-byte and
    // then the 12-byte form, gives up, and the bridge's id is remembered.
    bridge.disk = [](const Cdb&) { return testing::illegalRequest(); };
    const qw_ata_transport t = bridge.table();
    const ReadOutcome refused = reason(UnreadableReason::usbBridgeRefused());
    EXPECT_EQ(DiskScanner::readAtaHealth("/dev/sdb", Connection::usb(), &t, id), refused);
    // Remembered by the bridge, not the node: plugged in again it may be sdf.
    EXPECT_EQ(DiskScanner::readAtaHealth("/dev/sdf", Connection::usb(), &t, id), refused);
    EXPECT_EQ(bridge.cdbs.size(), 2u) << "CHECK POWER MODE in the 16- and the 12-byte form";
    // The second read, of /dev/sdf, never opens the device: it is answered from the remembered id
    // alone.
    EXPECT_EQ(bridge.opened.size(), 1u);

    // Another adapter is still asked, also when it got the refused one's node name; an adapter
    // on another port is another adapter, and a libata disk is never remembered.
    struct Other {
        const char* node;
        std::string id;
    };
    // The cases are a different id on a new node, a different id on the refused node, and the same
    // vendor and product on another port. Each has the default QEMU disk, so each must be read.
    for (const Other& o :
         {Other{"/dev/sdc", "0bda:9210 - 2-2"}, Other{"/dev/sdb", "0bda:9210 - 2-2"},
          Other{"/dev/sdb", "152d:0578 A1B2 2-3"}}) {
        FakeSgTransport other;
        const qw_ata_transport table = other.table();
        EXPECT_TRUE(DiskScanner::readAtaHealth(o.node, Connection::usb(), &table, o.id).isAtaRead())
            << o.node << " " << o.id;
    }
    FakeSgTransport libata;
    // A libata disk with the same refusing answers. Each of the two reads sends both forms again
    // (2 + 2 = 4), because only USB bridges are remembered.
    libata.disk = bridge.disk;
    const qw_ata_transport l = libata.table();
    DiskScanner::readAtaHealth("/dev/sda", Connection::builtIn(), &l);
    DiskScanner::readAtaHealth("/dev/sda", Connection::builtIn(), &l);
    EXPECT_EQ(libata.cdbs.size(), 4u);

    // Refused for lack of privileges is not the bridge's fault: asked again.
    DiskScanner::forgetRefusedBridges();
    FakeSgTransport unprivileged;
    // The ioctl fails with -EPERM on the first command of each read. Two reads giving two CDBs
    // shows the second read went to the device rather than being skipped.
    unprivileged.disk = [](const Cdb&) {
        SgAnswer a;
        a.ioctlResult = -EPERM;
        return a;
    };
    const qw_ata_transport u = unprivileged.table();
    DiskScanner::readAtaHealth("/dev/sdd", Connection::usb(), &u, id);
    DiskScanner::readAtaHealth("/dev/sdd", Connection::usb(), &u, id);
    EXPECT_EQ(unprivileged.cdbs.size(), 2u);
}

// QEMU's disk with one answer changed: the command with this opcode and SMART feature.
std::function<SgAnswer(const Cdb&)> qemuWith(std::uint8_t feature, SgAnswer answer) {
    // Captures the feature and the answer by value, so the lambda outlives the call. Any command
    // other than SMART (0xB0) with that feature falls through to the QEMU script.
    return [=](const Cdb& cdb) {
        if (cdb[14] == 0xB0 && cdb[4] == feature) return answer;
        return testing::qemuDisk(cdb);
    };
}

// The fake lives only for this call. That is enough because assess works on the returned
// ReadOutcome.
Assessment readAndJudge(const std::function<SgAnswer(const Cdb&)>& disk) {
    FakeSgTransport fake;
    fake.disk = disk;
    const qw_ata_transport t = fake.table();
    return HealthJudge::assess(DiskScanner::readAtaHealth("/dev/sda", Connection::sata(), &t));
}

TEST(ReadAtaHealth, TheDrivesOwnVerdictStandsWhenItsPagesDoNot) {
    Page garbage = testing::ataPage("qemu-7.2-smart-data.hex");
    // The attribute table starts at byte 2 in 12-byte entries, so byte 14 is the second entry's
    // id. Copying byte 2 there makes two entries claim the same attribute.
    garbage[2 + 12] = garbage[2];  // attribute 1 twice: not a table a drive keeps
    garbage[300] ^= 0x5A;          // and the checksum broken
    // Replaces the status registers the fake returns for feature 0xDA with a reply this test
    // expects to be judged as failing. Every other command keeps the QEMU answers.
    const auto failing = qemuWith(0xDA, testing::registers(0, 0xF4, 0x2C));
    const auto failingGarbage = [&](const Cdb& cdb) {
        if (cdb[14] == 0xB0 && cdb[4] == 0xD0) return testing::dataIn(garbage);
        return failing(cdb);
    };
    // Only the drive's own failing status becomes a finding. The broken data page contributes
    // nothing, yet the verdict is still danger.
    EXPECT_EQ(readAndJudge(failingGarbage),
              (Assessment{Verdict::danger, {Finding::ataStatusFailing()}}));
    // The same pages with a passing verdict: nothing of the disk's health was read but that.
    const Assessment passing = readAndJudge(qemuWith(0xD0, testing::dataIn(garbage)));
    EXPECT_EQ(passing, (Assessment{Verdict::healthy, {}}));
}

// Bytes 0 and 1 set to zero give a data page of revision 0, which must be read without any note.
TEST(ReadAtaHealth, RevisionZeroIsRead) {
    Page revisionZero = testing::ataPage("qemu-7.2-smart-data.hex");
    revisionZero[0] = 0;
    revisionZero[1] = 0;
    // Entry 4 (offset 2 + 3 * 12) is attribute 5. Its byte 5 set to 8 is expected to surface as 8
    // reallocated sectors and a caution verdict.
    revisionZero[2 + 3 * 12 + 5] = 8;  // attribute 5: 8 reallocated sectors
    FakeSgTransport fake;
    fake.disk = qemuWith(0xD0, testing::dataIn(testing::withChecksum(revisionZero)));
    const qw_ata_transport t = fake.table();
    const ReadOutcome outcome = DiskScanner::readAtaHealth("/dev/sda", Connection::sata(), &t);
    ASSERT_TRUE(outcome.isAtaRead());
    EXPECT_TRUE(outcome.ataReading()->notes.empty());
    EXPECT_EQ(HealthJudge::assess(outcome),
              (Assessment{Verdict::caution, {Finding::ataReallocatedSectors(8)}}));
}

TEST(ReadAtaHealth, BadThresholdsKeepTheAttributesWithoutThresholdRules) {
    // Attribute 1 (pre-failure, threshold 6) at 5: failing now when the thresholds are trusted.
    Page data = testing::ataPage("qemu-7.2-smart-data.hex");
    // Sets bytes 3 and 4 of the first entry (attribute 1) to 5, one below its threshold of 6. The
    // checksum is reapplied afterwards so that this edit alone changes the data page.
    data[2 + 3] = 5;
    data[2 + 4] = 5;
    data = testing::withChecksum(data);
    Page thresholds = testing::ataPage("qemu-7.2-smart-thresh.hex");
    // Builds a disk whose thresholds page is either intact or has byte 3 flipped. The inner lambda
    // copies t, so each returned disk keeps its own page.
    const auto disk = [&](bool thresholdsBroken) {
        Page t = thresholds;
        if (thresholdsBroken) t[3] ^= 0x01;
        return [=](const Cdb& cdb) {
            if (cdb[14] == 0xB0 && cdb[4] == 0xD0) return testing::dataIn(data);
            if (cdb[14] == 0xB0 && cdb[4] == 0xD1) return testing::dataIn(t);
            return testing::qemuDisk(cdb);
        };
    };
    // With trusted thresholds, attribute 1 at 5 against threshold 6 is failing, which gives
    // danger.
    EXPECT_EQ(readAndJudge(disk(false)),
              (Assessment{Verdict::danger, {Finding::ataAttributeFailing(1)}}));
    FakeSgTransport fake;
    fake.disk = disk(true);
    const qw_ata_transport t = fake.table();
    const ReadOutcome outcome = DiskScanner::readAtaHealth("/dev/sda", Connection::sata(), &t);
    ASSERT_TRUE(outcome.isAtaRead());
    EXPECT_EQ(outcome.ataReading()->attributes.size(), 7u);
    // With a broken thresholds page, all 7 attributes are still kept. The reading carries
    // thresholdsUnusable, and no threshold rule applies, so the same value 5 yields healthy.
    EXPECT_EQ(outcome.ataReading()->notes, std::vector<AtaNote>{AtaNote::thresholdsUnusable});
    EXPECT_EQ(HealthJudge::assess(outcome), (Assessment{Verdict::healthy, {}}));
}

TEST(ReadAtaHealth, ATimedOutDiskGetsNothingMoreAndTheOthersAreRead) {
    // Only the host status is set (0x0003), with no sense data and no page. This is expected to
    // map to timedOut.
    const SgAnswer timedOut{0, 0, 0x0003, 0, {}, std::nullopt};
    FakeSgTransport slow;
    slow.disk = qemuWith(0xD0, timedOut);
    FakeSgTransport healthy;
    const qw_ata_transport s = slow.table();
    const qw_ata_transport h = healthy.table();
    EXPECT_EQ(DiskScanner::readAtaHealth("/dev/sda", Connection::sata(), &s),
              reason(UnreadableReason::timedOut()));
    // A second disk read after the timed-out one is unaffected.
    EXPECT_TRUE(DiskScanner::readAtaHealth("/dev/sdb", Connection::sata(), &h).isAtaRead());
    // CHECK POWER MODE, IDENTIFY, RETURN STATUS, READ DATA: nothing after the timeout.
    ASSERT_EQ(slow.cdbs.size(), 4u);
    // The fourth and last CDB has feature 0xD0 (the data page read). No further command followed
    // the timeout, and the device was still closed once.
    EXPECT_EQ(slow.cdbs.back()[4], 0xD0);
    EXPECT_EQ(slow.closed.size(), 1u);
}

TEST(ReadAtaHealth, SourcesReadWithAtaCommands) {
    // A source qualifies only in the form /dev/sd followed by one to three letters. A partition
    // suffix, four letters, no letters, a relative name or a path with ".." are all rejected,
    // because the path is not normalized first.
    for (const auto& [source, ata] :
         std::vector<std::pair<std::string, bool>>{{"/dev/sda", true},
                                                   {"/dev/sdzzz", true},
                                                   {"/dev/nvme0", false},
                                                   {"/dev/sda1", false},
                                                   {"/dev/sdaaaa", false},
                                                   {"/dev/sd", false},
                                                   {"sda", false},
                                                   {"/dev/../dev/sda", false}}) {
        EXPECT_EQ(DiskScanner::isAtaSource(source), ata) << source;
    }
}

}  // namespace
}  // namespace quenwick
