// Starting and stopping self-tests with fake disks: the exact command bytes, and every reason a
// command is not sent (asleep, not offered, a test running already).
#include "probe/self_test.h"

#include <gtest/gtest.h>
#include <linux/nvme_ioctl.h>

#include <cerrno>

#include "fake_sg_transport.h"
#include "fake_transport.h"

namespace quenwick::testing {
namespace {

// The QEMU disk's SMART data with some bytes changed and the checksum made right again.
Page qemuSmartData(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    // The page comes from the QEMU fixture, so every case starts from a real disk's bytes and
    // changes only the offsets it names.
    Page page = ataPage("qemu-7.2-smart-data.hex");
    for (const auto& [at, value] : changes) page[at] = value;
    // The checksum is recomputed after the edits; without it, every changed page would fail the
    // checksum check and end as bad data, not as the case under test.
    return withChecksum(page);
}

// The QEMU disk with its SMART data replaced; EXECUTE OFF-LINE IMMEDIATE answers `execute`.
FakeSgTransport diskWith(const Page& smartData, SgAnswer execute = registers(0, 0x4F, 0xC2)) {
    FakeSgTransport fake;
    // The lambda copies both values, so the fake does not depend on the caller's page after
    // diskWith returns.
    fake.disk = [smartData, execute](const Cdb& cdb) {
        // An ATA PASS-THROUGH CDB holds the command in byte 14 and the feature in byte 4; B0h with
        // D0h is SMART READ DATA, which gets the page given here.
        if (cdb[14] == 0xB0 && cdb[4] == 0xD0) return dataIn(smartData);
        // B0h with D4h is EXECUTE OFF-LINE IMMEDIATE; the default answer echoes 4Fh and C2h in LBA
        // mid and high, as a disk does when the command succeeds.
        if (cdb[14] == 0xB0 && cdb[4] == 0xD4) return execute;
        return qemuDisk(cdb);
    };
    return fake;
}

// The return code, the status written through the out pointer, and the info record, kept together
// so each case can check all three.
struct Outcome {
    int code;
    std::int32_t status;
    qw_self_test_info info;
};

Outcome ata(FakeSgTransport& fake, int action) {
    const qw_ata_transport table = fake.table();
    // Code and status start at -1, so a call that leaves the status unwritten stays visible.
    Outcome r{-1, -1, {}};
    r.code = qw_ata_self_test(&table, "/dev/sda", action, &r.info, &r.status);
    return r;
}

TEST(AtaSelfTest, OffLineModeCommandsOnly) {
    struct Case {
        int action;
        std::uint8_t lbaLow;
        std::uint8_t executionStatus;  // byte 363: F0h-F9h while a test runs
    };
    for (const Case c :
         {Case{QW_SELF_TEST_SHORT, 0x01, 0x00}, Case{QW_SELF_TEST_EXTENDED, 0x02, 0x00},
          Case{QW_SELF_TEST_STOP, 0x7F, 0xF9}}) {
        // The QEMU disk: awake, self-tests offered; a test runs only where one is stopped.
        FakeSgTransport fake = diskWith(qemuSmartData({{363, c.executionStatus}}));
        const Outcome r = ata(fake, c.action);
        EXPECT_EQ(r.code, QW_SELF_TEST_OK) << c.action;
        // Exactly three commands are expected: the power check, the SMART read, and the command
        // that starts or stops the test.
        ASSERT_EQ(fake.cdbs.size(), 3u);
        EXPECT_EQ(fake.cdbs[0][14], 0xE5) << "CHECK POWER MODE first";
        EXPECT_EQ(fake.cdbs[1][14], 0xB0);
        EXPECT_EQ(fake.cdbs[1][4], 0xD0) << "then SMART READ DATA";
        // The CDB is ATA PASS-THROUGH (16). Byte 8 is LBA low and carries the subcommand: 01h
        // short, 02h extended, 7Fh abort. The captive forms would set bit 7, so these values
        // confirm off-line mode.
        const Cdb expected = {0x85,     0x06, 0x20, 0, 0xD4, 0, 0,    0,
                              c.lbaLow, 0,    0x4F, 0, 0xC2, 0, 0xB0, 0};
        EXPECT_EQ(fake.cdbs[2], expected) << "non-data, off-line mode, never captive";
        // The command moves no data, so no transfer direction may be set.
        EXPECT_EQ(fake.directions[2], SG_DXFER_NONE);
        // The one descriptor the fake hands out must be closed exactly once.
        EXPECT_EQ(fake.closed, std::vector<int>{9});
        EXPECT_TRUE(r.info.supported);
        // The 2 and 54 minutes come from the QEMU page's own bytes 372 and 373.
        EXPECT_EQ(r.info.short_minutes, 2u);
        EXPECT_EQ(r.info.extended_minutes, 54u);
    }
}

TEST(AtaSelfTest, WhatStopsTheCommand) {
    struct Case {
        const char* name;
        FakeSgTransport fake;
        int action;
        int code;
        std::size_t commandsSent;
    };
    // In the CHECK POWER MODE answer, a count of 00h means standby, so the code stops after one
    // command and sends nothing that would wake the disk.
    FakeSgTransport asleep;
    asleep.disk = [](const Cdb& cdb) {
        return cdb[14] == 0xE5 ? registers(0x00, 0, 0) : qemuDisk(cdb);
    };
    FakeSgTransport noRegisters;
    // An empty answer carries no registers, so the power state cannot be known and the code
    // refuses instead of guessing.
    noRegisters.disk = [](const Cdb& cdb) { return cdb[14] == 0xE5 ? SgAnswer{} : qemuDisk(cdb); };
    // commandsSent shows how far each case gets: 1 stops after the power check, 2 after the SMART
    // read, and 3 only when the disk itself aborts the start command.
    Case cases[] = {
        {"standby", asleep, QW_SELF_TEST_SHORT, QW_SELF_TEST_ASLEEP, 1},
        {"power state unknown", noRegisters, QW_SELF_TEST_EXTENDED, QW_SELF_TEST_REFUSED, 1},
        {"no self-tests offered", diskWith(qemuSmartData({{367, 0x09}})), QW_SELF_TEST_SHORT,
         QW_SELF_TEST_UNSUPPORTED, 2},
        {"no off-line immediate", diskWith(qemuSmartData({{367, 0x18}})), QW_SELF_TEST_STOP,
         QW_SELF_TEST_UNSUPPORTED, 2},
        {"a test running", diskWith(qemuSmartData({{363, 0xF4}})), QW_SELF_TEST_EXTENDED,
         QW_SELF_TEST_BUSY, 2},
        {"no test to stop", diskWith(qemuSmartData({{363, 0x00}})), QW_SELF_TEST_STOP,
         QW_SELF_TEST_IDLE, 2},
        {"broken SMART data", diskWith(ataPage("qemu-7.2-smart-data.hex") /* fixed below */),
         QW_SELF_TEST_SHORT, QW_SELF_TEST_BAD_DATA, 2},
        {"the disk aborts the test", diskWith(qemuSmartData({}), aborted()), QW_SELF_TEST_SHORT,
         QW_SELF_TEST_REFUSED, 3},
    };
    // Flipping one byte without recomputing the checksum leaves the SMART data failing its
    // checksum.
    Page broken = ataPage("qemu-7.2-smart-data.hex");
    broken[100] ^= 0x01;
    // The broken page replaces cases[6] by its position, so reordering the array would attach it
    // to another case.
    cases[6].fake = diskWith(broken);
    for (auto& c : cases) {
        const Outcome r = ata(c.fake, c.action);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(c.fake.cdbs.size(), c.commandsSent) << c.name;
        EXPECT_EQ(c.fake.closed, std::vector<int>{9}) << c.name;
    }
}

TEST(AtaSelfTest, StopIsSentWhileATestRunsAndProgressIsRead) {
    FakeSgTransport fake = diskWith(qemuSmartData({{363, 0xF4}}));
    const Outcome r = ata(fake, QW_SELF_TEST_STOP);
    EXPECT_EQ(r.code, QW_SELF_TEST_OK);
    ASSERT_EQ(fake.cdbs.size(), 3u);
    // The abort subcommand 7Fh is sent, in LBA low, while byte 363 shows a test running.
    EXPECT_EQ(fake.cdbs[2][8], 0x7F);
    EXPECT_TRUE(r.info.in_progress);
    // Status F4h has the low nibble 4, meaning four tens of percent remain, so 100 − 40 = 60 is
    // reported as done.
    EXPECT_EQ(r.info.percent_done, 60) << "four tens of percent left";
}

TEST(AtaSelfTest, FactsFromTheSmartData) {
    struct Case {
        // The fields map to bytes 363, 367, 372, 373, 375 and 376 of the page, set below.
        std::uint8_t status, capability, shortMinutes, extendedByte, wordLow, wordHigh;
        qw_self_test_info info;
    };
    // The expected info lists supported, in_progress, percent_done, short_minutes and
    // extended_minutes. Capability needs bits 0 and 4 (1Bh and 11h pass; 10h and 01h fail).
    // Extended FFh reads the word at 375: 0201h = 513. Status FBh runs but clamps to 0 percent.
    const Case cases[] = {
        {0x00, 0x1B, 2, 54, 0, 0, {1, 0, 0, 2, 54}},
        {0xF9, 0x11, 1, 0xFF, 0x01, 0x02, {1, 1, 10, 1, 513}},  // minutes in the word
        {0xF0, 0x11, 1, 20, 0x01, 0x02, {1, 1, 100, 1, 20}},    // the word only after FFh
        {0xFB, 0x10, 0, 0, 0, 0, {0, 1, 0, 0, 0}},              // no tens above ten
        {0x40, 0x01, 5, 6, 0, 0, {0, 0, 0, 5, 6}},              // self-tests not offered
    };
    for (const Case& c : cases) {
        // All other bytes are zero, so only the six bytes set here can affect the result.
        Page page{};
        page[363] = c.status;
        page[367] = c.capability;
        page[372] = c.shortMinutes;
        page[373] = c.extendedByte;
        page[375] = c.wordLow;
        page[376] = c.wordHigh;
        qw_self_test_info info{};
        qw_ata_self_test_facts(page.data(), &info);
        EXPECT_EQ(info.supported, c.info.supported) << int(c.status);
        EXPECT_EQ(info.in_progress, c.info.in_progress) << int(c.status);
        EXPECT_EQ(info.percent_done, c.info.percent_done) << int(c.status);
        EXPECT_EQ(info.short_minutes, c.info.short_minutes) << int(c.status);
        EXPECT_EQ(info.extended_minutes, c.info.extended_minutes) << int(c.status);
    }
}

TEST(AtaSelfTest, BadArgumentsSendNothing) {
    FakeSgTransport fake;
    const qw_ata_transport table = fake.table();
    qw_self_test_info info{};
    // Actions 0 and 4 lie outside the accepted set. An empty path and a null info are rejected
    // too, and a null status is allowed on these paths.
    EXPECT_EQ(qw_ata_self_test(&table, "/dev/sda", 0, &info, nullptr), QW_SELF_TEST_NO_DEVICE);
    EXPECT_EQ(qw_ata_self_test(&table, "/dev/sda", 4, &info, nullptr), QW_SELF_TEST_NO_DEVICE);
    EXPECT_EQ(qw_ata_self_test(&table, "", 1, &info, nullptr), QW_SELF_TEST_NO_DEVICE);
    EXPECT_EQ(qw_ata_self_test(&table, "/dev/sda", 1, nullptr, nullptr), QW_SELF_TEST_NO_DEVICE);
    // None of the argument checks opens the device.
    EXPECT_TRUE(fake.opened.empty());
    fake.openResult = -EACCES;
    std::int32_t status = 0;
    EXPECT_EQ(qw_ata_self_test(&table, "/dev/sda", 1, &info, &status), QW_SELF_TEST_OPEN_FAILED);
    // The open error is reported as a positive errno, not the negative value the transport
    // returned.
    EXPECT_EQ(status, EACCES);
}

// A controller that offers self-tests (OACS bit 4) with a 30-minute extended test.
FakeTransport nvmeController(std::uint16_t oacs = 0x0017) {
    FakeTransport fake;
    // OACS is stored little-endian in identify bytes 256–257. 0017h has bit 4 set, so self-tests
    // are offered, while 0007h clears it.
    fake.identify[256] = static_cast<std::uint8_t>(oacs);
    fake.identify[257] = static_cast<std::uint8_t>(oacs >> 8);
    // Identify byte 316 holds the extended self-test time in minutes.
    fake.identify[316] = 30;
    // The self-test log is a 4-byte header and 20 entries of 28 bytes, 564 in total. Fh in the low
    // nibble of each entry's first byte marks the entry unused.
    for (std::size_t i = 0; i < 20; ++i) fake.selfTestLog[4 + i * 28] = 0x0F;
    return fake;
}

Outcome nvme(FakeTransport& fake, int action) {
    const qw_nvme_transport table = fake.table();
    Outcome r{-1, -1, {}};
    r.code = qw_nvme_self_test(&table, "/dev/nvme0", action, &r.info, &r.status);
    return r;
}

TEST(NvmeSelfTest, DeviceSelfTestCommandBytes) {
    struct Case {
        int action;
        std::uint32_t stc;
        std::uint8_t currentOperation;  // log 06h byte 0: the test running, 0 none
    };
    for (const Case c : {Case{QW_SELF_TEST_SHORT, 0x1, 0}, Case{QW_SELF_TEST_EXTENDED, 0x2, 0},
                         Case{QW_SELF_TEST_STOP, 0xF, 0x1}}) {
        FakeTransport fake = nvmeController();
        fake.selfTestLog[0] = c.currentOperation;
        const Outcome r = nvme(fake, c.action);
        EXPECT_EQ(r.code, QW_SELF_TEST_OK);
        // The three commands are Identify Controller, Get Log Page for log 06h, and Device
        // Self-test.
        ASSERT_EQ(fake.commands64.size(), 3u);
        const nvme_passthru_cmd64& identify = fake.commands64[0];
        EXPECT_EQ(identify.opcode, 0x06);
        EXPECT_EQ(identify.cdw10, 0x01u) << "Identify Controller";
        EXPECT_EQ(identify.data_len, 4096u);
        const nvme_passthru_cmd64& log = fake.commands64[1];
        EXPECT_EQ(log.opcode, 0x02);
        // The log is read as LID 06h with NUMDL 140 in the upper half: 564 bytes are 141 dwords,
        // counted from zero.
        EXPECT_EQ(log.cdw10, 0x06u | (140u << 16));
        const nvme_passthru_cmd64& test = fake.commands64[2];
        EXPECT_EQ(test.opcode, 0x14);
        // The test is sent to all namespaces, not to a single one.
        EXPECT_EQ(test.nsid, 0xFFFFFFFFu);
        // The self-test code sits in cdw10: 1h short, 2h extended, Fh abort.
        EXPECT_EQ(test.cdw10, c.stc);
        EXPECT_EQ(test.data_len, 0u);
        EXPECT_EQ(test.addr, 0u);
        EXPECT_GT(test.timeout_ms, 0u);
        EXPECT_EQ(test.cdw11 | test.cdw12 | test.cdw13 | test.cdw14 | test.cdw15, 0u);
        EXPECT_EQ(fake.closed, std::vector<int>{7});
        EXPECT_TRUE(r.info.supported);
        // The controller fakes set no short-test time, so the 2 minutes come from the code, not
        // from the Identify data.
        EXPECT_EQ(r.info.short_minutes, 2u);
        EXPECT_EQ(r.info.extended_minutes, 30u);
    }
}

TEST(NvmeSelfTest, WithoutOacsBit4NothingIsStarted) {
    FakeTransport fake = nvmeController(0x0007);
    const Outcome r = nvme(fake, QW_SELF_TEST_SHORT);
    EXPECT_EQ(r.code, QW_SELF_TEST_UNSUPPORTED);
    // Without OACS bit 4, the code stops before reading the log.
    EXPECT_EQ(fake.commands64.size(), 1u) << "only Identify";
    EXPECT_FALSE(r.info.supported);
}

TEST(NvmeSelfTest, NeverTwoAtOnce) {
    FakeTransport fake = nvmeController();
    fake.selfTestLog[0] = 0x02;  // an extended test at 40 %
    fake.selfTestLog[1] = 40;
    // The same fake serves both calls, so its command list keeps growing: 2 after the refused
    // start, then 3 more for the stop.
    const Outcome busy = nvme(fake, QW_SELF_TEST_SHORT);
    EXPECT_EQ(busy.code, QW_SELF_TEST_BUSY);
    EXPECT_EQ(fake.commands64.size(), 2u);
    EXPECT_TRUE(busy.info.in_progress);
    EXPECT_EQ(busy.info.percent_done, 40);
    const Outcome stop = nvme(fake, QW_SELF_TEST_STOP);
    EXPECT_EQ(stop.code, QW_SELF_TEST_OK);
    ASSERT_EQ(fake.commands64.size(), 5u);
    // The fifth command, index 4, is the abort.
    EXPECT_EQ(fake.commands64[4].cdw10, 0xFu);
}

TEST(NvmeSelfTest, NothingToStopSendsNothing) {
    FakeTransport fake = nvmeController();
    const Outcome r = nvme(fake, QW_SELF_TEST_STOP);
    EXPECT_EQ(r.code, QW_SELF_TEST_IDLE);
    // With no test running, the stop is never sent.
    EXPECT_EQ(fake.commands64.size(), 2u) << "Identify and the log only";
    EXPECT_FALSE(r.info.in_progress);
}

TEST(NvmeSelfTest, ControllerAndKernelAnswers) {
    FakeTransport refused = nvmeController();
    // One result per ioctl in order: Identify and the log succeed, and the self-test returns NVMe
    // status 1Dh.
    refused.ioctlResults = {0, 0, 0x1D};  // Device Self-test In Progress
    const Outcome r = nvme(refused, QW_SELF_TEST_EXTENDED);
    EXPECT_EQ(r.code, QW_SELF_TEST_REFUSED);
    EXPECT_EQ(r.status, 0x1D);
    FakeTransport failing = nvmeController();
    // A negative result is a kernel errno on the first ioctl, so nothing after Identify is sent
    // and the descriptor is still closed.
    failing.ioctlResults = {-EACCES};
    const Outcome f = nvme(failing, QW_SELF_TEST_SHORT);
    EXPECT_EQ(f.code, QW_SELF_TEST_COMMAND_FAILED);
    EXPECT_EQ(f.status, EACCES);
    EXPECT_EQ(failing.commands64.size(), 1u);
    EXPECT_EQ(failing.closed, std::vector<int>{7});
}

}  // namespace
}  // namespace quenwick::testing
