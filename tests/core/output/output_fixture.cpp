#include "output_fixture.h"

#include <gtest/gtest.h>
#include <libintl.h>
#include <sys/wait.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace quenwick::testing {

MachineFacts outputFixtureFacts() {
    using namespace std::chrono;
    return {"build-host-07", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "6.1.0-58-amd64",
            sys_days{year{2026} / 12 / 13} + 19h + 7min + 35s};
}

std::vector<DiskInfo> outputFixtureDisks() {
    using namespace std::chrono;
    constexpr auto maxU64 = std::numeric_limits<std::uint64_t>::max();

    SMARTReading internal;
    internal.availableSpare = 100;
    internal.spareThreshold = 10;
    internal.percentageUsed = 4;
    internal.temperatureCelsius = 38.85;
    internal.dataUnitsWritten = {48828125, 0};
    internal.powerOnHours = {6180, 0};
    HistoryComparison since;
    since.previousDate = sys_days{year{2026} / 11 / 2} + 9h + 30min;
    since.wearDelta = 1;
    since.writtenDeltaBytes = 412e9;
    since.spareDelta = -2;
    // An extended test that passed since the last check; the thunderbolt disk failed a short
    // one and names the largest address there is; the SATA SSD never ran one, and the older
    // disk keeps no self-test log.
    const SelfTestResult extendedPass{SelfTestKind::extendedTest, SelfTestOutcome::passed, 6100,
                                      std::nullopt};
    internal.selfTest = NvmeSelfTestLog{};
    internal.selfTest->results = {NvmeSelfTestResult{2, 0, std::nullopt, 6100, 1u, std::nullopt}};
    internal.selfTest->newest = extendedPass;
    since.selfTest = SelfTestNews{extendedPass, sys_days{year{2026} / 12 / 13} + 9h};
    DiskInfo nvme("nvme0n1", "WD_BLACK SN770 1TB", Connection::builtIn(), 1000204886016, true,
                  {"Filesystem root", "home"}, ReadOutcome::read(internal),
                  HistoryStatus::compared(since));
    nvme.serial = "22047A801234";
    nvme.wwn = "eui.e8238fa6bf530001001b448b4a1b2c3d";
    nvme.firmware = "731030WD";

    // Counters at 2^64 - 1 and at 2^64: the first must stay an exact integer, the second
    // cannot be one in 64 bits.
    SMARTReading failing;
    failing.criticalWarning = 0x04;
    failing.availableSpare = 61;
    failing.spareThreshold = 10;
    failing.percentageUsed = 103;
    failing.criticalTemperatureMinutes = 95;
    failing.mediaErrors = {maxU64, 0};
    failing.errorLogEntries = {0, 1};
    failing.dataUnitsWritten = {maxU64, maxU64};
    failing.powerOnHours = {21000, 0};
    failing.selfTest = NvmeSelfTestLog{};
    failing.selfTest->results = {NvmeSelfTestResult{1, 7, 2, 20990, 1u, maxU64}};
    failing.selfTest->failure = failing.selfTest->results[0];
    failing.selfTest->failureCount = 1;
    failing.selfTest->newest =
        SelfTestResult{SelfTestKind::shortTest, SelfTestOutcome::failed, 20990, maxU64};
    DiskInfo thunderbolt("nvme1n1", "Samsung SSD 970 EVO Plus 2TB", Connection::externalPCIe(),
                         2000398934016, true, {"Archive"}, ReadOutcome::read(failing),
                         HistoryStatus::firstTime());

    AtaReading ata;
    ata.model = "CT500MX500SSD1";
    ata.serial = "2113E5921F4A";
    ata.firmware = "M3CR046";
    ata.sectors = 976773168;
    ata.status = AtaSmartStatus::passed;
    ata.attributes = {{5, 0x0033, 100, 100, 10, 8},
                      {9, 0x0032, 98, 98, 0, 12034},
                      {187, 0x0032, 100, 100, 0, 0},
                      {197, 0x0032, 100, 100, 0, 2},
                      {199, 0x003e, 200, 200, std::nullopt, 0x0000FFFFFFFFFFFF}};
    ata.powerOnHours = 12034;
    ata.temperatureCelsius = 34;
    ata.newestSelfTestStatus = std::nullopt;
    ata.newestSelfTest = NewestSelfTest{};
    DiskInfo sata("sda", "CT500MX500SSD1", Connection::sata(), 500107862016, true, {"Backup"},
                  ReadOutcome::readAta(ata));

    DiskInfo refused("sdc", std::nullopt, Connection::sata(), 4000787030016, false, {},
                     ReadOutcome::unreadable(
                         UnreadableReason::failed(EACCES, UnreadableReason::Origin::openErrno)));

    // A model text as a cheap bridge may report it: quotes, a backslash, a line break and a
    // byte that is not UTF-8.
    DiskInfo usb("sdb", "Portable \"SSD\" \\ 1TB\n\xff", Connection::usb(), 1000204886016,
                 std::nullopt, {"Photos"}, ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    usb.usbEnclosureName = "ASMedia ASM1153E";
    usb.usbHubName = "USB2.0 Hub";

    // An older disk without Device Statistics: its temperature only in attribute 194 (34 °C, with
    // the lowest and highest seen in the bytes above), power-on hours only in attribute 9, vendor
    // bits above the count of 197 and an all-ones placeholder in 199.
    AtaReading older;
    older.model = "ST1000DM003-1CH162";
    older.serial = "Z1D5K2QX";
    older.firmware = "CC47";
    older.sectors = 1953525168;
    older.status = AtaSmartStatus::passed;
    older.attributes = {{5, 0x0033, 100, 100, 10, 0},
                        {9, 0x0032, 87, 87, 0, 12034},
                        {194, 0x0022, 34, 45, 0, 0x0000002D00120022ull},
                        {197, 0x0012, 100, 100, 0, 0x0000FFFF00000000ull},
                        {199, 0x003e, 200, 200, 0, 0x0000FFFFFFFFFFFFull}};
    DiskInfo spinning("sdd", "ST1000DM003-1CH162", Connection::sata(), 1000204886016, false,
                      {"Media"}, ReadOutcome::readAta(older));

    DiskInfo sleeping("sde", "WDC WD40EFRX-68N32N0", Connection::sata(), 4000787030016, false, {},
                      ReadOutcome::unreadable(UnreadableReason::asleep()));
    return {nvme, thunderbolt, sata, refused, usb, spinning, sleeping};
}

std::string composedIn(const std::string& language, const std::string& locale,
                       const std::function<std::string()>& compose) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("LANGUAGE", language.c_str(), 1);
        setenv("LC_ALL", (locale + ".UTF-8").c_str(), 1);
        setenv("TZ", "UTC", 1);
        // gettext caches translations under the message locale's name, not LANGUAGE.
        textdomain(textdomain(nullptr));
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        const std::string out = compose();
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << language;
    return out;
}

}  // namespace quenwick::testing
