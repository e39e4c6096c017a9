// The client side: which disks are retried, a stand-in helper script for every way a run can
// go, the mapping of a helper line, and where the helper is looked for.
#include "platform/helper_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include "../probe/fake_sg_transport.h"
#include "../probe/fake_transport.h"
#include "../probe/page_fixture.h"
#include "core/base/build_info.h"
#include "core/health/read_health.h"
#include "probe/helper_protocol.h"
#include "temp_dir.h"

namespace quenwick::testing {
namespace {

using platform::HelperCommand;
using platform::HelperLine;
using platform::retryRefusedWithHelper;

using Origin = UnreadableReason::Origin;
// Builds the unreadable outcome for a numeric code and its origin. The origin defaults to
// openErrno, so `failed(EACCES)` reads as a refused open of the node.
ReadOutcome failed(std::int32_t code, Origin origin = Origin::openErrno) {
    return ReadOutcome::unreadable(UnreadableReason::failed(code, origin));
}
// The outcome a direct read gives for a page whose values do not pass as a reading. The QEMU
// fixture page maps to it.
const ReadOutcome kInvalid = ReadOutcome::unreadable(UnreadableReason::invalidValues());

// Only the name, connection and outcome vary between disks; every other constructor argument is
// fixed. Comparing whole vectors therefore checks just the outcomes the helper path may change.
DiskInfo disk(const std::string& name, ReadOutcome outcome, Connection c = Connection::builtIn()) {
    return DiskInfo(name, std::nullopt, c, 1000, true, {}, std::move(outcome));
}

// Sets power-on hours and data units written on top of pageWith's page. A direct read of the
// result gives a reading rather than kInvalid, which GoodOutputReplacesRefusedDisks asserts with
// isRead.
Page plausiblePage() {
    Page p = pageWith(316, 100, 10);
    p[128] = 5;  // power-on hours
    p[48] = 9;   // data units written
    return p;
}

// Formats a line with the same qw_helper_format_line the helper uses, into a buffer of
// QW_HELPER_LINE_MAX. The returned length sizes the string. A null page gives a failure line that
// carries no page.
std::string line(const char* name, int code, std::int32_t status, const Page* page = nullptr) {
    char buffer[QW_HELPER_LINE_MAX];
    return std::string(buffer, qw_helper_format_line(buffer, sizeof buffer, name, code, status,
                                                     page ? page->data() : nullptr));
}

// What a direct read of `page` gives: the reference the helper path must match.
ReadOutcome directRead(const Page& page, const Connection& c = Connection::builtIn()) {
    // The expected outcome goes through the real NVMe read routine and DiskScanner::outcomeFrom
    // over a fake transport. Helper results are checked against the direct path, not against
    // hand-written outcomes.
    FakeTransport fake;
    fake.page = page;
    auto table = fake.table();
    qw_smart_result r{};
    std::int32_t status = 0;
    const int code = qw_nvme_read_smart_with(&table, "/dev/nvme0", &r, &status);
    return DiskScanner::outcomeFrom(code, r, status, c);
}

class HelperClient : public ::testing::Test {
  protected:
    // A stand-in for "pkexec helper": records its arguments, prints `output`, then runs `tail`
    // (by default: exits with `exitCode`).
    HelperCommand standIn(const std::string& output, int exitCode = 0,
                          const std::string& tail = "") {
        // The output goes to a file that the script cats, so page bytes never need shell quoting.
        // The tail runs before the final exit line, so a tail that execs or kills the shell means
        // that exit is never reached.
        dir.write("output", output);
        const std::string script =
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > '" +
            dir.path("args") +
            "'\n"
            "cat '" +
            dir.path("output") + "'\n" + tail + "exit " + std::to_string(exitCode) + "\n";
        // Ten seconds is ample for a shell script. Tests that need the timeout itself lower it on
        // the returned command.
        HelperCommand c;
        c.argv = {dir.write("helper.sh", script, true), "--stand-in"};
        c.timeout = std::chrono::seconds(10);
        return c;
    }

    // Entries 0 and 1 share controller nvme0, and entry 2 is refused with commandErrno on another
    // controller. These three are the only ones GoodOutputReplacesRefusedDisks shows being sent.
    // The rest cover cases that are not retried: an I/O error, a device-status refusal, a SATA
    // disk whose read is not supported, a disk with no source, and a source that is not a
    // controller node.
    std::vector<DiskInfo> disks() const {
        return {
            disk("nvme0n1", failed(EACCES)),
            disk("nvme0n2", failed(EACCES)),  // same controller
            disk("nvme1n1", failed(EPERM, Origin::commandErrno), Connection::externalPCIe()),
            disk("nvme2n1", failed(EIO)),                           // not a refusal
            disk("nvme5n1", failed(EACCES, Origin::deviceStatus)),  // NVMe status 13
            disk("sda", ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::sata())),
                 Connection::sata()),
            disk("nvme3n1", failed(EACCES)),  // no health source
            disk("nvme4n1", failed(EACCES)),  // not a controller node
        };
    }
    // Maps each disk name to its health source node. nvme3n1 is left out, and nvme4n1 points at
    // /dev/ng4n1, which controllerName rejects.
    const std::map<std::string, std::string> sources = {
        {"nvme0n1", "/dev/nvme0"}, {"nvme0n2", "/dev/nvme0"}, {"nvme1n1", "/dev/nvme1"},
        {"nvme2n1", "/dev/nvme2"}, {"nvme4n1", "/dev/ng4n1"}, {"nvme5n1", "/dev/nvme5"},
    };

    TempDir dir;
};

TEST_F(HelperClient, GoodOutputReplacesRefusedDisks) {
    const Page good = plausiblePage();
    const Page qemu = readXxdPage(fixturePath("qemu-7.2-warning-00.hex"));
    const auto result = retryRefusedWithHelper(
        disks(), sources, standIn(line("nvme1", 0, 0, &qemu) + line("nvme0", 0, 0, &good)));

    EXPECT_EQ(dir.read("args"), "--stand-in\nnvme0\nnvme1\n")
        << "once, each refused controller once, after the command's own arguments";
    auto expected = disks();
    expected[0].outcome = directRead(good);
    // The second namespace of nvme0 takes the same controller line as the first.
    expected[1].outcome = directRead(good);
    expected[2].outcome = kInvalid;  // QEMU's page: spare and threshold 0
    EXPECT_EQ(result, expected);
    ASSERT_TRUE(result[0].outcome.isRead());
    // 42.85 is 316 minus 273.15, the Kelvin-to-Celsius step applied to the 316 that plausiblePage
    // passes to pageWith.
    EXPECT_NEAR(*result[0].outcome.reading()->temperatureCelsius, 42.85, 1e-9);
}

// ATA disks refused for lack of CAP_SYS_RAWIO go to the helper in the same single run as the
// NVMe controllers, and each line maps exactly as a direct read of that disk does.
TEST_F(HelperClient, AtaDisksGoInTheSameRun) {
    // Refused bridges are remembered in process-wide state, so they are cleared before this test
    // and an earlier test cannot decide sdb's outcome.
    DiskScanner::forgetRefusedBridges();
    const std::vector<DiskInfo> in = {disk("nvme0n1", failed(EACCES)), disk("sda", failed(EPERM)),
                                      disk("sdb", failed(EPERM), Connection::usb()),
                                      disk("sdc", failed(EIO))};
    const std::map<std::string, std::string> ataSources = {
        {"nvme0n1", "/dev/nvme0"}, {"sda", "/dev/sda"}, {"sdb", "/dev/sdb"}, {"sdc", "/dev/sdc"}};

    // What the helper prints for sda is what the probe read from the QEMU disk.
    FakeSgTransport qemu;
    const qw_ata_transport t = qemu.table();
    static qw_ata_pages pages;
    std::int32_t status = 0;
    ASSERT_EQ(qw_ata_read_pages(&t, "/dev/sda", &pages, &status), QW_ATA_OK);
    // One buffer serves both ATA lines. Each std::string copies the formatted bytes before the
    // buffer is overwritten by the next call.
    static char ataLine[QW_HELPER_ATA_LINE_MAX];
    const std::string sdaLine(
        ataLine, qw_helper_format_ata_line(ataLine, sizeof ataLine, "sda", QW_ATA_OK, 0, &pages));
    // A refusal line for the USB disk sdb. The test expects it to map to usbBridgeRefused, not to
    // a failed code.
    const std::string sdbLine(
        ataLine, qw_helper_format_ata_line(ataLine, sizeof ataLine, "sdb", QW_ATA_REFUSED, 0x052000,
                                           nullptr));
    const Page good = plausiblePage();
    const auto result = retryRefusedWithHelper(
        in, ataSources, standIn(line("nvme0", 0, 0, &good) + sdaLine + sdbLine));

    // sdc failed with EIO, so it is not named. nvme0 and the two ATA disks go to one run.
    EXPECT_EQ(dir.read("args"), "--stand-in\nnvme0\nsda\nsdb\n");
    EXPECT_EQ(result[0].outcome, directRead(good));
    FakeSgTransport again;
    const qw_ata_transport a = again.table();
    // A second, untouched fake supplies the expected ATA outcome, so the comparison is against a
    // clean direct read of the same QEMU disk.
    EXPECT_EQ(result[1].outcome, DiskScanner::readAtaHealth("/dev/sda", Connection::builtIn(), &a));
    ASSERT_TRUE(result[1].outcome.isAtaRead());
    EXPECT_EQ(result[1].outcome.ataReading()->model, "QEMU HARDDISK");
    EXPECT_EQ(result[2].outcome, ReadOutcome::unreadable(UnreadableReason::usbBridgeRefused()));
    EXPECT_EQ(result[3].outcome, failed(EIO)) << "not a refusal: not retried";
}

// A bridge that refused through the helper is remembered by its identity like one that refused
// a direct read: the next read of whatever disk sits behind it sends it nothing.
TEST_F(HelperClient, ABridgeThatRefusedThroughTheHelperIsNotAskedAgain) {
    DiskScanner::forgetRefusedBridges();
    // A bridge identity string as stored in DiskInfo::usbBridge. The test only needs two that
    // differ.
    const std::string bridge = "152d:0578 A1B2 2-1.4";
    std::vector<DiskInfo> in = {disk("sdb", failed(EACCES), Connection::usb()),
                                disk("sdc", failed(EACCES), Connection::usb())};
    in[0].usbBridge = bridge;
    in[1].usbBridge = "0bda:9210 - 2-2";
    static char ataLine[QW_HELPER_ATA_LINE_MAX];
    const std::string sdbLine(
        ataLine, qw_helper_format_ata_line(ataLine, sizeof ataLine, "sdb", QW_ATA_REFUSED, 0x052000,
                                           nullptr));
    // sdc fails to open with EACCES through the helper. That is not a bridge refusal, so its
    // bridge must not be remembered.
    const std::string sdcLine(
        ataLine, qw_helper_format_ata_line(ataLine, sizeof ataLine, "sdc", QW_ATA_OPEN_FAILED,
                                           EACCES, nullptr));
    const auto result = retryRefusedWithHelper(in, {{"sdb", "/dev/sdb"}, {"sdc", "/dev/sdc"}},
                                               standIn(sdbLine + sdcLine));
    EXPECT_EQ(result[0].outcome, ReadOutcome::unreadable(UnreadableReason::usbBridgeRefused()));

    // The same bridge under another node name is not asked; the other bridge, not refused, is.
    FakeSgTransport behindRefused;
    const qw_ata_transport r = behindRefused.table();
    // A different node behind the remembered bridge is answered as refused straight away, and the
    // next check shows no command was sent to the transport.
    EXPECT_EQ(DiskScanner::readAtaHealth("/dev/sdd", Connection::usb(), &r, bridge),
              ReadOutcome::unreadable(UnreadableReason::usbBridgeRefused()));
    EXPECT_TRUE(behindRefused.cdbs.empty());
    FakeSgTransport other;
    const qw_ata_transport o = other.table();
    // The second bridge never refused, so a read behind it still reaches the fake and gives an ATA
    // reading.
    EXPECT_TRUE(
        DiskScanner::readAtaHealth("/dev/sdc", Connection::usb(), &o, in[1].usbBridge).isAtaRead());
    // Cleared again so the remembered bridge cannot leak into later tests.
    DiskScanner::forgetRefusedBridges();
}

TEST_F(HelperClient, FailureLinesMapLikeDirectReads) {
    const auto result = retryRefusedWithHelper(
        disks(), sources, standIn(line("nvme0", 5, 0x4002) + line("nvme1", 3, EACCES)));
    EXPECT_EQ(result[0].outcome, failed(0x4002, Origin::deviceStatus));
    // Both namespaces of nvme0 take the single nvme0 failure line.
    EXPECT_EQ(result[1].outcome, failed(0x4002, Origin::deviceStatus));
    EXPECT_EQ(result[2].outcome, failed(EACCES, Origin::commandErrno));
}

TEST_F(HelperClient, MalformedAndMissingLinesLeaveTheirDisks) {
    const Page good = plausiblePage();
    std::string corrupt = line("nvme1", 0, 0, &good);
    // Overwriting one byte inside the page data breaks the line's format. That line alone is
    // dropped, while the lines after it are still used.
    corrupt[20] = 'X';
    const auto result = retryRefusedWithHelper(
        disks(), sources,
        standIn(corrupt + line("nvme0", 0, 0, &good) + line("nvme2", 0, 0, &good) + "nvme5 1 2\n"));
    auto expected = disks();
    expected[0].outcome = directRead(good);
    expected[1].outcome = directRead(good);
    EXPECT_EQ(result, expected) << "nvme1 malformed, nvme2 not asked for: both unchanged";

    // Only nvme1 answers, so both nvme0 namespaces keep their original refusals. Code 2 with
    // status 19 becomes failed(19) with the default open-errno origin.
    const auto missing = retryRefusedWithHelper(disks(), sources, standIn(line("nvme1", 2, 19)));
    auto expectedMissing = disks();
    expectedMissing[2].outcome = failed(19);
    EXPECT_EQ(missing, expectedMissing);

    // Empty output changes nothing.
    EXPECT_EQ(retryRefusedWithHelper(disks(), sources, standIn("")), disks());
}

TEST_F(HelperClient, NonZeroExitLeavesEveryDisk) {
    const Page good = plausiblePage();
    // Any non-zero exit discards every line, even the good one printed before the exit.
    for (int exitCode : {126, 127, 1, 2}) {
        const auto result =
            retryRefusedWithHelper(disks(), sources, standIn(line("nvme0", 0, 0, &good), exitCode));
        EXPECT_EQ(result, disks()) << "exit " << exitCode;
    }
    // The tail kills the shell with SIGKILL after its output is printed, so the run ends by a
    // signal rather than an exit code.
    const auto killed = retryRefusedWithHelper(
        disks(), sources, standIn(line("nvme0", 0, 0, &good), 0, "kill -9 $$\n"));
    EXPECT_EQ(killed, disks()) << "killed by a signal";
}

TEST_F(HelperClient, HangingHelperIsStoppedAtTheTimeoutAndItsLinesAreKept) {
    const Page good = plausiblePage();
    auto expected = disks();
    expected[0].outcome = directRead(good);
    expected[1].outcome = directRead(good);
    // Hanging with its output open or closed, after nvme0's line and half of nvme1's.
    const std::string half = line("nvme1", 0, 0, &good).substr(0, 100);
    for (const std::string& tail :
         {"printf '" + half + "'\nexec sleep 30\n", std::string("exec >&-\nexec sleep 30\n")}) {
        HelperCommand c = standIn(line("nvme0", 0, 0, &good), 0, tail);
        // The timeout is lowered to 500 ms. Elapsed time under three seconds shows the helper was
        // stopped at the timeout, not after its 30-second sleep.
        c.timeout = std::chrono::milliseconds(500);
        const auto start = std::chrono::steady_clock::now();
        const auto result = retryRefusedWithHelper(disks(), sources, c);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, expected) << tail;
        EXPECT_LT(elapsed, std::chrono::seconds(3)) << tail;
    }
}

// The output is QW_HELPER_MAX_NAMES * QW_HELPER_ATA_LINE_MAX + 1 newline bytes after a valid line.
// The whole output is then discarded, the valid nvme0 line with it.
TEST_F(HelperClient, TooMuchOutputIsIgnored) {
    const Page good = plausiblePage();
    const auto result = retryRefusedWithHelper(
        disks(), sources,
        standIn(line("nvme0", 0, 0, &good) +
                std::string(QW_HELPER_MAX_NAMES * QW_HELPER_ATA_LINE_MAX + 1, '\n')));
    EXPECT_EQ(result, disks());
}

TEST_F(HelperClient, NothingRunsWithoutRefusedNvmeDisks) {
    std::vector<DiskInfo> none = {disk("nvme2n1", failed(EIO)), disk("nvme3n1", failed(EACCES)),
                                  disk("nvme0n1", kInvalid),
                                  // A controller's NVMe status 1 or 13 is not a refusal.
                                  disk("nvme1n1", failed(EPERM, Origin::deviceStatus)),
                                  disk("nvme5n1", failed(EACCES, Origin::deviceStatus))};
    EXPECT_EQ(retryRefusedWithHelper(none, sources, standIn("")), none);
    EXPECT_FALSE(dir.exists("args"));
    // An empty argv means no helper is configured.
    EXPECT_EQ(retryRefusedWithHelper(disks(), sources, HelperCommand{}), disks()) << "no helper";
    HelperCommand missing;
    missing.argv = {dir.path("no-such-helper")};
    // A command that cannot be started leaves every disk as it was.
    EXPECT_EQ(retryRefusedWithHelper(disks(), sources, missing), disks());
}

// Forty refused controllers, each with its own source node.
TEST_F(HelperClient, AtMost32Controllers) {
    std::vector<DiskInfo> many;
    std::map<std::string, std::string> manySources;
    for (int i = 0; i < 40; ++i) {
        const std::string n = "nvme" + std::to_string(i);
        many.push_back(disk(n + "n1", failed(EACCES)));
        manySources[n + "n1"] = "/dev/" + n;
    }
    retryRefusedWithHelper(many, manySources, standIn(""));
    const std::string args = dir.read("args");
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 1 + 32);
}

// pkexec and the helper it runs as root get standard input, output and error and nothing else,
// whatever the caller left open without close-on-exec (the watcher's check holds its notice
// socket).
TEST_F(HelperClient, TheHelperGetsNoDescriptorBeyondTheStandardThree) {
    // Neither the socket pair nor the file is opened with a close-on-exec flag. They are the
    // descriptors a careless caller might leave open.
    int leaked[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, leaked), 0);
    const int file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    const Page good = plausiblePage();
    // The tail replaces the shell with ls listing its own open descriptors into the fds file.
    retryRefusedWithHelper(disks(), sources,
                           standIn(line("nvme0", 0, 0, &good), 0,
                                   "exec /bin/ls -l /proc/self/fd > '" + dir.path("fds") + "'\n"));
    // Closed only after the run, so they were open while the helper was started.
    for (int f : {leaked[0], leaked[1], file}) ::close(f);

    // ls itself holds the directory it lists.
    std::vector<std::string> beyond;
    std::istringstream listing(dir.read("fds"));
    // Each ls -l row for a descriptor ends "N -> target", and the fd is the word before the arrow.
    // For example, "... 7 -> /dev/null" gives "7".
    for (std::string row; std::getline(listing, row);) {
        const auto arrow = row.find(" -> ");
        if (arrow == std::string::npos) continue;
        const std::string fd =
            row.substr(row.rfind(' ', arrow - 1) + 1, arrow - row.rfind(' ', arrow - 1) - 1);
        const std::string target = row.substr(arrow + 4);
        // A target starting with /proc/ and ending in /fd is the directory ls itself opened to
        // list, so it does not count.
        const bool ownListing = target.rfind("/proc/", 0) == 0 && target.size() > 3 &&
                                target.compare(target.size() - 3, 3, "/fd") == 0;
        if (fd != "0" && fd != "1" && fd != "2" && !ownListing) beyond.push_back(row);
    }
    // Standard error must still be open in the helper. Its row shows the listing parsed as
    // expected.
    EXPECT_NE(dir.read("fds").find(" 2 -> "), std::string::npos) << dir.read("fds");
    EXPECT_EQ(beyond, std::vector<std::string>{}) << dir.read("fds");
}

// Runs the built helper directly, without pkexec. nvme999 does not exist, so the open fails with
// ENOENT and keeps the default open-errno origin.
TEST_F(HelperClient, WithTheRealHelperExecutable) {
    HelperCommand c;
    c.argv = {std::string(QUENWICK_BUILD_DIR) + "/src/helper/quenwick-smart-helper"};
    const std::vector<DiskInfo> in = {disk("nvme999n1", failed(EACCES))};
    const auto result = retryRefusedWithHelper(in, {{"nvme999n1", "/dev/nvme999"}}, c);
    EXPECT_EQ(result[0].outcome, failed(ENOENT)) << "the helper found no such node";
}

TEST(HelperLineOutcome, SameMappingAsADirectRead) {
    // The pages include the plausible one, a variant, an all-zero page and a QEMU fixture. Each is
    // checked under both a built-in and a USB connection, since the direct mapping takes the
    // connection.
    const std::vector<Page> pages = {plausiblePage(), pageWith(316, 101, 10), Page{}, pageWith(0),
                                     readXxdPage(fixturePath("qemu-7.2-warning-04.hex"))};
    for (const auto& page : pages) {
        for (const auto& c : {Connection::builtIn(), Connection::usb()}) {
            EXPECT_EQ(platform::outcomeFromHelperLine(
                          HelperLine{0, 0, page, false, std::nullopt, std::nullopt}, c),
                      directRead(page, c));
        }
    }
    // Code 2 keeps the status as an open errno.
    EXPECT_EQ(platform::outcomeFromHelperLine(
                  HelperLine{2, 13, std::nullopt, false, std::nullopt, std::nullopt},
                  Connection::builtIn()),
              failed(13));
    // Code 3 is a command errno. INT32_MIN passes through unchanged, with no clamping or sign
    // loss.
    EXPECT_EQ(platform::outcomeFromHelperLine(
                  HelperLine{3, INT32_MIN, std::nullopt, false, std::nullopt, std::nullopt},
                  Connection::builtIn()),
              failed(INT32_MIN, Origin::commandErrno));
    // Code 5 is a device status.
    EXPECT_EQ(platform::outcomeFromHelperLine(
                  HelperLine{5, 13, std::nullopt, false, std::nullopt, std::nullopt},
                  Connection::builtIn()),
              failed(13, Origin::deviceStatus));
}

TEST(HelperLineOutcome, TheSelfTestLogGoesWithTheReading) {
    platform::HelperSelfTestPage log{};
    // Byte 0 holds the current operation and byte 1 its completion percent. Result entries are 28
    // bytes each, starting at offset 4.
    log[0] = 0x01;  // a short test running
    log[1] = 40;
    log[4] = 0x27;  // the newest result: extended, failed segment 2
    log[5] = 2;
    log[8] = 0x10;  // at 16 power-on hours
    // The other 19 of the 20 entries are filled with 0x0F, so the newest entry is the one expected
    // as the failure.
    for (std::size_t i = 1; i < 20; ++i) log[4 + i * 28] = 0x0F;
    HelperLine line{0, 0, plausiblePage(), false, std::nullopt, std::nullopt};
    line.selfTest = log;
    const ReadOutcome outcome = platform::outcomeFromHelperLine(line, Connection::builtIn());
    ASSERT_NE(outcome.reading(), nullptr);
    ASSERT_TRUE(outcome.reading()->selfTest);
    const NvmeSelfTestLog& decoded = *outcome.reading()->selfTest;
    EXPECT_EQ(decoded.currentOperation, 1);
    EXPECT_EQ(decoded.completionPercent, 40);
    ASSERT_TRUE(decoded.failure);
    // 0x27 splits into 2 and 7, followed by segment 2 and 16 hours, as the expected result lists
    // them.
    EXPECT_EQ(*decoded.failure, (NvmeSelfTestResult{2, 7, 2, 16, std::nullopt, std::nullopt}));

    // Without a log the reading carries none and equals the plain direct read of the same page.
    line.selfTest.reset();
    const ReadOutcome without = platform::outcomeFromHelperLine(line, Connection::builtIn());
    ASSERT_NE(without.reading(), nullptr);
    EXPECT_FALSE(without.reading()->selfTest);
    EXPECT_EQ(without, directRead(plausiblePage())) << "the fake controller gives no log";
}

// Only /dev/ followed by an nvmeN controller or an sd letters-only disk is accepted. Namespaces,
// partitions, bare names, doubled slashes, traversal, sysfs paths and the empty string all give no
// name.
TEST(HelperControllerName, OnlyControllerNodes) {
    EXPECT_EQ(platform::controllerName("/dev/nvme0"), "nvme0");
    EXPECT_EQ(platform::controllerName("/dev/sda"), "sda");
    EXPECT_EQ(platform::controllerName("/dev/sdaa"), "sdaa");
    EXPECT_EQ(platform::controllerName("/dev/sda1"), std::nullopt);
    EXPECT_EQ(platform::controllerName("/dev/nvme12"), "nvme12");
    for (const char* s : {"/dev/nvme0n1", "/dev/ng0n1", "nvme0", "/dev//nvme0", "/dev/../dev/nvme0",
                          "/sys/class/nvme/nvme0", ""}) {
        EXPECT_EQ(platform::controllerName(s), std::nullopt) << s;
    }
}

TEST(HelperLocation, InstalledPrefixThenBuildTree) {
    namespace fs = std::filesystem;
    const std::string helperIn =
        std::string("/") + build::installLibexecDir + "/quenwick/quenwick-smart-helper";
    // The build tree's root is the parent of its share directory, and the helper sits under
    // src/helper in it.
    const std::string buildDir = fs::path(build::buildShareDir).parent_path().string();
    const std::string buildHelper = buildDir + "/src/helper/quenwick-smart-helper";
    const auto all = [](const std::string&) { return true; };
    // only(p) builds a predicate that is true for exactly one path, standing in for the
    // file-existence check.
    const auto only = [](std::string p) { return [p](const std::string& q) { return q == p; }; };
    const std::string bin = build::installBinDir;

    // A binary in <prefix>/<bin> finds the helper under the same prefix's libexec directory.
    EXPECT_EQ(platform::locateHelper("/usr/" + bin + "/quenwick", all), "/usr" + helperIn);
    EXPECT_EQ(platform::locateHelper("/opt/qw/" + bin + "/quenwick", all), "/opt/qw" + helperIn);
    EXPECT_EQ(platform::locateHelper("/opt/qw/" + bin + "/quenwick", only(buildHelper)),
              std::nullopt)
        << "an installed binary never takes the build tree's helper";
    // A binary in the build tree takes the build tree's helper, but only when that file is
    // reported present.
    EXPECT_EQ(platform::locateHelper(buildDir + "/src/app/quenwick", only(buildHelper)),
              buildHelper);
    EXPECT_EQ(platform::locateHelper(buildDir + "/src/app/quenwick", only("nothing")),
              std::nullopt);
    // A sibling directory whose name merely starts with the build directory's name is not the
    // build tree.
    EXPECT_EQ(platform::locateHelper(buildDir + "-other/src/app/quenwick", all), std::nullopt);
    EXPECT_EQ(platform::locateHelper("/home/someone/quenwick", all), std::nullopt);
    EXPECT_EQ(platform::locateHelper("quenwick", all), std::nullopt);
}

TEST(HelperDefaultCommand, NoneForRootOtherwisePkexec) {
    const HelperCommand c = platform::defaultHelperCommand();
    // When the effective user is root no command is built, and the argv is empty.
    if (::geteuid() == 0) {
        EXPECT_TRUE(c.argv.empty()) << "root reads directly; pkexec would change nothing";
    } else if (!c.argv.empty()) {
        EXPECT_EQ(c.argv[0], "/usr/bin/pkexec");
        EXPECT_EQ(c.argv.back().substr(c.argv.back().rfind('/') + 1), "quenwick-smart-helper");
    }
    // The timeout must fall between 30 and 180 seconds.
    EXPECT_GE(c.timeout, std::chrono::seconds(30));
    EXPECT_LE(c.timeout, std::chrono::seconds(180));
}

}  // namespace
}  // namespace quenwick::testing
