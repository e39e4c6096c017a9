/*
 * Tests how `Report::text` lays out a plain-text report and how `Report::requested` spots its
 * command-line flag. The expected lines are built from the same `Presentation`, `NextSteps`,
 * `HealthJudge` and `L10n` calls the report uses, so these tests pin the order, indentation and
 * line count rather than the wording. Each report is a header line, then per disk an empty line
 * and the disk line, the verdict, findings or the unreadable reason, metrics, history and next
 * steps. Golden tests build two fixture machines in a child process per language and compare the
 * result byte for byte with checked-in text files.
 */
#include "core/output/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "ata_fixture.h"
#include "core/health/health_judge.h"
#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "output_fixture.h"

namespace quenwick {
namespace {

using L10n::text;
// Fixed system description, so the header line is the same on every machine that runs the tests.
const std::string kSystem = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
const std::string kLocale = "en_US";

// Splits on '\n' only, so "a\n\nb\n" gives {"a", "", "b"}; a '\r' would stay inside its line.
std::vector<std::string> linesOf(const std::string& report) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : report) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Whatever follows the last line feed would be an unterminated line.
    EXPECT_TRUE(line.empty()) << "report does not end with a line feed";
    return lines;
}

// First line of every report: the app name, an em dash with a space on each side, and the system
// description.
std::string header() {
    return text("app.name") + " \u2014 " + kSystem;
}

// Each disk block opens with this line: the device name in brackets, then the title and the
// locale-dependent subtitle.
std::string diskLine(const DiskInfo& d) {
    return "[" + d.bsdName + "] " + Presentation::title(d) + " \u2014 " +
           Presentation::subtitle(d, kLocale);
}

// Verdict line, indented two spaces; the tests use it both for readable and unreadable disks.
std::string verdictLine(Verdict v) {
    return "  " + Presentation::verdictTitle(v) + ": " + Presentation::verdictSummary(v);
}

// Sets no temperature and no media errors, so on its own it yields the five-row metric block that
// the eleven-line test counts.
SMARTReading plainReading() {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.percentageUsed = 3;
    r.dataUnitsWritten = {2000000, 0};
    r.powerOnHours = {1200, 0};
    return r;
}

// Built-in NVMe disk that always reads successfully; the history defaults to none, which leaves
// the history block out of the report.
DiskInfo builtInDisk(SMARTReading r, std::optional<HistoryStatus> history = std::nullopt) {
    return DiskInfo("nvme0n1", "Samsung SSD 980", Connection::builtIn(), 512110190592, true,
                    {"Filesystem root"}, ReadOutcome::read(r), std::move(history));
}

// Unreadable behind a USB bridge; the enclosure and hub names set here are what the report prints
// on its indented USB lines.
DiskInfo usbDisk() {
    DiskInfo d("sdb", "Portable SSD", Connection::usb(), 1000204886016, std::nullopt, {"Photos"},
               ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    d.usbEnclosureName = "ASMedia ASM1153E";
    d.usbHubName = "USB2.0 Hub";
    return d;
}

// Next-steps block: the label line, then one "  - " line for each step `NextSteps` gives for this
// disk, in that order.
std::vector<std::string> adviceLines(const DiskInfo& d) {
    std::vector<std::string> lines = {"  " + text("label.nextSteps") + ":"};
    for (const auto& step : NextSteps::steps(d)) lines.push_back("  - " + text(step.key));
    return lines;
}

// One "  label: value" line per metric row, in the order `Presentation::metrics` returns them.
std::vector<std::string> metricLines(const SMARTReading& r) {
    std::vector<std::string> lines;
    for (const auto& row : Presentation::metrics(r, kLocale)) {
        lines.push_back("  " + row.label + ": " + row.value);
    }
    return lines;
}

// Appends every part in argument order through a fold expression; each part is taken by value.
template <typename... Parts>
std::vector<std::string> concat(Parts... parts) {
    std::vector<std::string> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

TEST(Report, NoDisksIsHeaderAndEmptyListLine) {
    // An empty disk list still gives the header, followed by the empty-list line instead of any
    // disk block.
    const std::string report = Report::text({}, kLocale, kSystem);
    EXPECT_EQ(report, header() + "\n" + text("list.empty") + "\n");
    // Exactly two lines, and `linesOf` checks that the last one ends with a line feed.
    EXPECT_EQ(linesOf(report).size(), 2u);
    // The catalog must hold the report's own keys, or the raw keys would be printed.
    for (const char* key :
         {"app.name", "list.empty", "label.whyUnreadable", "label.history", "label.nextSteps"}) {
        EXPECT_NE(text(key), key);
    }
}

TEST(Report, ReadableDiskWithoutFindingsTemperatureOrHistoryHasElevenLines) {
    const DiskInfo d = builtInDisk(plainReading());
    const auto lines = linesOf(Report::text({d}, kLocale, kSystem));
    // 4 fixed lines (header, empty, disk, verdict) + 5 metrics + 2 advice lines (label and one
    // step) = 11; ASSERT stops the test before the indexed checks below could go out of range.
    ASSERT_EQ(lines.size(), 11u);
    const std::vector<std::string> expected = concat(
        std::vector<std::string>{header(), "", diskLine(d), verdictLine(Verdict::healthy)},
        metricLines(d.outcome.reading() ? *d.outcome.reading() : SMARTReading{}), adviceLines(d));
    EXPECT_EQ(lines, expected);
    // Five metric rows in their fixed order.
    EXPECT_EQ(lines[4].rfind("  " + text("metric.wear") + ": ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("  " + text("metric.spare") + ": ", 0), 0u);
    EXPECT_EQ(lines[6].rfind("  " + text("metric.mediaErrors") + ": ", 0), 0u);
    EXPECT_EQ(lines[7].rfind("  " + text("metric.written") + ": ", 0), 0u);
    EXPECT_EQ(lines[8].rfind("  " + text("metric.powerOn") + ": ", 0), 0u);
    // The last line is the only step, the one for a healthy disk.
    EXPECT_EQ(lines[10], "  - " + text("next.healthy"));
}

TEST(Report, UnreadableUsbDiskShowsReasonEnclosureAndHubOnly) {
    const DiskInfo d = usbDisk();
    const auto lines = linesOf(Report::text({d}, kLocale, kSystem));
    const std::vector<std::string> expected = {
        header(),
        "",
        diskLine(d),
        verdictLine(Verdict::unreadable),
        "  " + text("label.whyUnreadable") + ": " + text("reason.usb"),
        "    " + text("usb.enclosure", {"ASMedia ASM1153E"}),
        "    " + text("usb.hub", {"USB2.0 Hub"}),
        "    " + text("usb.otherCases"),
        "  " + text("label.nextSteps") + ":",
        "  - " + text("next.unreadable"),
    };
    EXPECT_EQ(lines, expected);
    // The disk line puts the device name in brackets before the disk's name.
    EXPECT_EQ(lines[2], "[sdb] Portable SSD \u2014 " + Presentation::subtitle(d, kLocale));
}

TEST(Report, UnreadableForOtherReasonsHasNoUsbLinesAndIgnoresHistory) {
    struct Case {
        UnreadableReason reason;
        Connection connection;
    };
    // Covers an unsupported connection, two failures with different origins and invalid values;
    // none of them is a USB bridge, so no enclosure, hub or other-cases lines appear.
    for (const auto& c :
         {Case{UnreadableReason::notSupported(Connection::sata()), Connection::sata()},
          Case{UnreadableReason::failed(13, UnreadableReason::Origin::openErrno),
               Connection::builtIn()},
          Case{UnreadableReason::failed(5), Connection::builtIn()},
          Case{UnreadableReason::invalidValues(), Connection::builtIn()}}) {
        // A history status on an unreadable disk is not shown: there is no reading to compare.
        DiskInfo d("sda", "Disk", c.connection, 0, false, {}, ReadOutcome::unreadable(c.reason),
                   HistoryStatus::firstTime());
        const auto lines = linesOf(Report::text({d}, kLocale, kSystem));
        const std::vector<std::string> expected = {
            header(),
            "",
            diskLine(d),
            verdictLine(Verdict::unreadable),
            "  " + text("label.whyUnreadable") + ": " + Presentation::reason(c.reason),
            "  " + text("label.nextSteps") + ":",
            "  - " + text("next.unreadable"),
        };
        // The reason text is streamed so a failure shows which case broke.
        EXPECT_EQ(lines, expected) << Presentation::reason(c.reason);
    }
}

TEST(Report, FirstTimeHistoryFollowsTheMetrics) {
    SMARTReading r = plainReading();
    // Setting a temperature adds a sixth metric row.
    r.temperatureCelsius = 41.5;
    const DiskInfo d = builtInDisk(r, HistoryStatus::firstTime());
    const auto lines = linesOf(Report::text({d}, kLocale, kSystem));
    const std::vector<std::string> expected =
        concat(std::vector<std::string>{header(), "", diskLine(d), verdictLine(Verdict::healthy)},
               metricLines(r),
               std::vector<std::string>{"  " + text("label.history") + ":",
                                        "    " + text("history.firstTime")},
               adviceLines(d));
    EXPECT_EQ(lines, expected);
    // 4 fixed lines + 6 metrics (temperature included) + 2 history lines + 2 advice lines.
    EXPECT_EQ(lines.size(), 4u + 6u + 2u + 2u);
}

TEST(Report, EnduranceForecastClosesTheHistoryWhenWearHasAPace) {
    using namespace std::chrono;
    SMARTReading r = plainReading();
    r.temperatureCelsius = 41.5;
    HistoryComparison since;
    since.previousDate = sys_days{2026y / 9 / 1};
    DiskInfo d = builtInDisk(r, HistoryStatus::compared(since));
    // The history lines are computed once; both cases below expect them verbatim, each indented
    // four spaces.
    const auto history = Presentation::history(*d.history, kLocale);
    const auto base =
        concat(std::vector<std::string>{header(), "", diskLine(d), verdictLine(Verdict::healthy)},
               metricLines(r), std::vector<std::string>{"  " + text("label.history") + ":"});

    // Wear from 2% to 4% over 200 days: 0.01 a day, 96 points to go.
    TrendSeries wear{"wear", TrendSeries::Unit::percent, false, {}};
    for (int day : {0, 100, 200}) {
        // Integer division gives day / 100 = 0, 1, 2, so the points are exactly 2.0, 3.0 and 4.0.
        wear.points.push_back({sys_days{2026y / 3 / 1} + days{day}, 2.0 + day / 100});
    }
    const struct {
        std::vector<TrendSeries> trends;
        bool forecast;
    } cases[] = {{{}, false}, {{wear}, true}};
    for (const auto& c : cases) {
        // Only the trends change between cases, so any difference in output comes from the
        // forecast line.
        d.trends = c.trends;
        std::vector<std::string> expected = base;
        for (const auto& line : history) expected.push_back("    " + line);
        // 96 points at 0.01 a day is 9600 days, the number passed to the forecast text.
        if (c.forecast) expected.push_back("    " + Presentation::enduranceForecast(9600, kLocale));
        expected = concat(expected, adviceLines(d));
        EXPECT_EQ(linesOf(Report::text({d}, kLocale, kSystem)), expected);
    }
}

TEST(Report, FindingsComeBeforeMetricsAndAdviceFollowsTheVerdict) {
    SMARTReading r = plainReading();
    // Wear of 104% and critical-temperature minutes, together with a media-error delta of 2, make
    // up the situation these assertions expect to be judged as caution with two findings.
    r.percentageUsed = 104;
    r.criticalTemperatureMinutes = 150;
    HistoryComparison c;
    c.previousDate = std::chrono::sys_days{std::chrono::year{2026} / 11 / 2};
    c.mediaErrorsDelta = 2;
    DiskInfo d = builtInDisk(r, HistoryStatus::compared(c));
    // Switching to an external PCIe connection after construction changes the advice; the last
    // step checked below is the one for an external disk.
    d.connection = Connection::externalPCIe();
    const Assessment a = HealthJudge::assess(d);
    // These ASSERTs guard the indexing of findings[0] and findings[1] below.
    ASSERT_EQ(a.verdict, Verdict::caution);
    ASSERT_EQ(a.findings.size(), 2u);
    const auto lines = linesOf(Report::text({d}, kLocale, kSystem));
    std::vector<std::string> expected = {header(),
                                         "",
                                         diskLine(d),
                                         verdictLine(a.verdict),
                                         "  - " + Presentation::finding(a.findings[0], kLocale),
                                         "  - " + Presentation::finding(a.findings[1], kLocale)};
    expected = concat(expected, metricLines(r),
                      std::vector<std::string>{"  " + text("label.history") + ":"});
    for (const auto& h : Presentation::history(*d.history, kLocale)) expected.push_back("    " + h);
    expected = concat(expected, adviceLines(d));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.back(), "  - " + text("next.external.replaceSoon"));
    // The step before the external one is the caution step for rising errors.
    EXPECT_EQ(lines[lines.size() - 2], "  - " + text("next.caution.errorsIncreasing"));
}

TEST(Report, TwoDisksEachStartWithAnEmptyLine) {
    const DiskInfo first = builtInDisk(plainReading());
    const DiskInfo second = usbDisk();
    const std::string both = Report::text({first, second}, kLocale, kSystem);
    const std::string one = Report::text({first}, kLocale, kSystem);
    const std::string other = Report::text({second}, kLocale, kSystem);
    // The second block is exactly what a report of that disk alone has after its header.
    EXPECT_EQ(both, one + other.substr(other.find('\n') + 1));
    const auto lines = linesOf(both);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], diskLine(first));
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(lines[12], diskLine(second));
    int empty = 0;
    for (const auto& l : lines) empty += l.empty() ? 1 : 0;
    // Exactly one empty line per disk: no other line in either block may be empty.
    EXPECT_EQ(empty, 2);
}

TEST(Report, IndentationIsSpacesAndTheOnlyLayoutDashIsTheEmDash) {
    const std::string report =
        Report::text({builtInDisk(plainReading()), usbDisk()}, kLocale, kSystem);
    // Neither tabs nor carriage returns may appear; indentation uses spaces only.
    EXPECT_EQ(report.find('\t'), std::string::npos);
    EXPECT_EQ(report.find('\r'), std::string::npos);
    // Checks that the report starts with the header line and its line feed.
    EXPECT_EQ(report.rfind(text("app.name") + " \u2014 " + kSystem + "\n", 0), 0u);
}

// One command line and whether it should request the report.
struct ArgsCase {
    std::vector<const char*> args;
    bool requested;
};

// Lets gtest print a case's arguments in failure messages instead of raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    for (const char* arg : c.args) *os << "\"" << arg << "\" ";
}

class RequestedTest : public ::testing::TestWithParam<ArgsCase> {};
TEST_P(RequestedTest, OnlyTheExactFlagAnywhereCounts) {
    const auto& c = GetParam();
    // `args.data()` is passed as argv with the vector's size as argc.
    EXPECT_EQ(Report::requested(static_cast<int>(c.args.size()), c.args.data()), c.requested);
}
// Only an argument equal to "--report" counts, in any position including the first; a different
// case, a suffix, a trailing space, a single dash, a missing dash, an empty string and no
// arguments at all all give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestedTest,
    ::testing::Values(ArgsCase{{"quenwick"}, false}, ArgsCase{{"quenwick", "--report"}, true},
                      ArgsCase{{"quenwick", "-v", "x", "--report"}, true},
                      ArgsCase{{"quenwick", "--report", "--other"}, true},
                      ArgsCase{{"--report"}, true},  // the program path is an argument too
                      ArgsCase{{"quenwick", "--REPORT"}, false},
                      ArgsCase{{"quenwick", "--report=1"}, false},
                      ArgsCase{{"quenwick", "-report"}, false},
                      ArgsCase{{"quenwick", "--report "}, false},
                      ArgsCase{{"quenwick", "report"}, false}, ArgsCase{{"quenwick", ""}, false},
                      ArgsCase{{}, false}));

TEST(Report, RequestedToleratesMissingArguments) {
    // Zero arguments with a null argv must give false rather than be read.
    EXPECT_FALSE(Report::requested(0, nullptr));
    const char* args[] = {"quenwick", nullptr, "--report"};
    // A null entry in the middle is passed over and the later "--report" still counts.
    EXPECT_TRUE(Report::requested(3, args));
}

// --- golden reports ---------------------------------------------------------------------------

// A machine with one disk of each kind the report treats differently.
std::vector<DiskInfo> fixtureMachine() {
    using std::chrono::sys_days;
    using namespace std::chrono_literals;
    SMARTReading internal;
    internal.availableSpare = 100;
    internal.spareThreshold = 10;
    internal.percentageUsed = 4;
    internal.temperatureCelsius = 38.5;
    internal.dataUnitsWritten = {48828125, 0};  // 25 TB
    internal.powerOnHours = {6180, 0};
    HistoryComparison since;
    // The previous check has a time of day, not just a date.
    since.previousDate = sys_days{std::chrono::year{2026} / 11 / 2} + 9h + 30min;
    since.wearDelta = 1;
    since.writtenDeltaBytes = 412e9;
    since.spareDelta = -2;
    // An extended self-test that passed since the last check.
    const SelfTestResult extendedPass{SelfTestKind::extendedTest, SelfTestOutcome::passed, 6100,
                                      std::nullopt};
    // The log's newest entry and the history's self-test news share the same passed extended test,
    // so the report sees it as both current and new since the last check.
    internal.selfTest = NvmeSelfTestLog{};
    internal.selfTest->newest = extendedPass;
    since.selfTest = SelfTestNews{extendedPass, sys_days{std::chrono::year{2026} / 12 / 13} + 9h};
    DiskInfo nvme("nvme0n1", "WD_BLACK SN770 1TB", Connection::builtIn(), 1000204886016, true,
                  {"Filesystem root", "home"}, ReadOutcome::read(internal),
                  HistoryStatus::compared(since));

    SMARTReading worn;
    worn.availableSpare = 61;
    worn.spareThreshold = 10;
    worn.percentageUsed = 103;
    worn.temperatureCelsius = 52;
    worn.criticalTemperatureMinutes = 95;
    worn.mediaErrors = {0, 0};
    worn.dataUnitsWritten = {1250000000, 0};
    worn.powerOnHours = {21000, 0};
    DiskInfo thunderbolt("nvme1n1", "Samsung SSD 970 EVO Plus 2TB", Connection::externalPCIe(),
                         2000398934016, true, {"Archive"}, ReadOutcome::read(worn),
                         HistoryStatus::firstTime());

    DiskInfo sata("sda", "CT500MX500SSD1", Connection::sata(), 500107862016, true, {"Backup"},
                  ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::sata())));
    DiskInfo usb = usbDisk();
    // The report shows disks in the order of this list.
    return {nvme, thunderbolt, sata, usb};
}

// One NVMe disk and three SATA disks: healthy, caution and danger.
std::vector<DiskInfo> sataMachine() {
    using std::chrono::sys_days;
    using namespace std::chrono_literals;
    using ata_fixture::attribute;
    using ata_fixture::oldAge;
    using ata_fixture::preFail;
    // One earlier check time, shared by the two SATA disks that have a history comparison.
    const Instant earlier = sys_days{std::chrono::year{2026} / 11 / 2} + 9h + 30min;

    SMARTReading internal;
    internal.availableSpare = 100;
    internal.spareThreshold = 10;
    internal.percentageUsed = 1;
    internal.temperatureCelsius = 36;
    internal.dataUnitsWritten = {9765625, 0};  // 5 TB
    internal.powerOnHours = {2400, 0};
    DiskInfo nvme("nvme0n1", "Samsung SSD 990 PRO 1TB", Connection::builtIn(), 1000204886016, true,
                  {"Filesystem root"}, ReadOutcome::read(internal), HistoryStatus::firstTime());

    // An SSD with Device Statistics: exact hours and wear; a vendor wear attribute (177) that
    // must not show.
    AtaReading ssd;
    ssd.sectors = 976773168;
    ssd.status = AtaSmartStatus::passed;
    ssd.powerOnHours = 8760;
    ssd.percentageUsed = 2;
    // Attribute 177 is included only so the report can be shown to leave it out.
    ssd.attributes = {attribute(5, preFail, 100, 100, 0, 10),
                      attribute(9, oldAge, 99, 99, 8760, 0),
                      attribute(177, preFail, 99, 99, 7, 0),
                      attribute(187, oldAge, 100, 100, 0, 0),
                      attribute(194, oldAge, 65, 52, 0x0030001E0023ull, 0),
                      attribute(199, oldAge, 100, 100, 2, 0)};
    ssd.newestSelfTest = NewestSelfTest{
        SelfTestResult{SelfTestKind::shortTest, SelfTestOutcome::passed, 8700, std::nullopt}};
    HistoryComparison quiet;
    quiet.previousDate = earlier;
    quiet.ata = AtaHistoryDelta{0, 0};
    DiskInfo healthy("sda", "Samsung SSD 870 EVO 500GB", Connection::sata(), 500107862016, true,
                     {"Backup"}, ReadOutcome::readAta(ssd), HistoryStatus::compared(quiet));

    // A hard disk with eight reallocated sectors, power-on time only from attribute 9.
    AtaReading hdd;
    hdd.sectors = 3907029168;
    hdd.status = AtaSmartStatus::passed;
    hdd.attributes = {attribute(1, 0x000F, 117, 99, 0, 6),
                      attribute(5, 0x0033, 100, 100, 8, 10),
                      attribute(9, 0x0032, 87, 87, 12000, 0),
                      attribute(190, 0x0022, 62, 55, 0x26002D26ull, 45),
                      attribute(194, 0x0022, 38, 45, 0x26ull, 0),
                      attribute(197, 0x0012, 100, 100, 0, 0),
                      attribute(198, 0x0010, 100, 100, 0, 0),
                      attribute(199, 0x003E, 200, 200, 0, 0)};
    // An empty `NewestSelfTest` stands for a disk that has never run a self-test.
    hdd.newestSelfTest = NewestSelfTest{};  // never tested
    DiskInfo caution("sdb", "ST2000DM008-2FR102", Connection::sata(), 2000398934016, false,
                     {"Archive"}, ReadOutcome::readAta(hdd), HistoryStatus::firstTime());

    // A failing hard disk: RETURN STATUS says so, sectors are pending and more of them since the
    // last check, and the cable gave errors too.
    AtaReading failing;
    failing.sectors = 1953525168;
    failing.status = AtaSmartStatus::failing;
    failing.attributes = {
        attribute(5, 0x0033, 200, 200, 0, 140),  attribute(9, 0x0032, 59, 59, 30000, 0),
        attribute(194, 0x0022, 106, 93, 41, 0),  attribute(197, 0x0032, 200, 200, 24, 0),
        attribute(198, 0x0030, 200, 200, 24, 0), attribute(199, 0x0032, 200, 200, 7, 0)};
    // It failed a short self-test since the last check, at a sector it names.
    const SelfTestResult shortFailure{SelfTestKind::shortTest, SelfTestOutcome::failed, 29990,
                                      123456};
    // The failed test appears both as the newest result and in the history news, as for the passed
    // test on the first machine.
    failing.newestSelfTest = NewestSelfTest{shortFailure};
    failing.selfTestFailure = AtaSelfTestFailure{1, 7, 29990, 1};
    HistoryComparison worse;
    worse.previousDate = earlier;
    worse.ata = AtaHistoryDelta{16, 3};
    worse.selfTest = SelfTestNews{shortFailure, sys_days{std::chrono::year{2026} / 12 / 14} + 8h};
    DiskInfo danger("sdc", "WDC WD10EZEX-08WN4A0", Connection::sata(), 1000204886016, false, {},
                    ReadOutcome::readAta(failing), HistoryStatus::compared(worse));
    return {nvme, healthy, caution, danger};
}

// The report in a child process, so the language, locale and time zone start fresh there.
std::string reportIn(const std::string& language, const std::string& locale,
                     std::vector<DiskInfo> (*machine)()) {
    // The machine is built inside the child through the captured function pointer, and the locale
    // is read there after `composedIn` has set it up.
    return quenwick::testing::composedIn(language, locale, [machine] {
        return Report::text(machine(), L10n::currentLocale(), kSystem);
    });
}

// A test name, the language and locale for the child process, the golden file's name under the
// reports folder, and the function that builds the disks.
struct GoldenCase {
    std::string name;
    std::string language;
    std::string locale;
    std::string file;
    std::vector<DiskInfo> (*machine)();
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.file;
}

class GoldenReport : public ::testing::TestWithParam<GoldenCase> {};
TEST_P(GoldenReport, MatchesTheCheckedText) {
    const auto& c = GetParam();
    // The golden file's path comes from the `QUENWICK_FIXTURES` macro.
    const std::string path = std::string(QUENWICK_FIXTURES) + "/reports/" + c.file;
    const std::string report = reportIn(c.language, c.locale, c.machine);
    // When `QUENWICK_UPDATE_GOLDEN` is set to anything non-empty, the golden file is rewritten
    // first, so that run compares the report with what it just wrote.
    if (const char* update = std::getenv("QUENWICK_UPDATE_GOLDEN"); update && *update) {
        // Binary mode writes and reads the bytes unchanged, so line endings are compared exactly.
        std::ofstream(path, std::ios::binary) << report;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // Reads the whole file into one string.
    const std::string golden((std::istreambuf_iterator<char>(in)), {});
    // Line by line first, so a difference names the line.
    const auto got = linesOf(report);
    const auto want = linesOf(golden);
    // Compares only up to the shorter length so indexing stays in range; the size check then
    // catches extra or missing lines.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        EXPECT_EQ(got[i], want[i]) << c.file << " line " << i + 1;
    }
    EXPECT_EQ(got.size(), want.size());
    // The whole-string check also catches what line splitting hides, such as a missing final line
    // feed.
    EXPECT_EQ(report, golden);
}
INSTANTIATE_TEST_SUITE_P(
    Languages, GoldenReport,
    ::testing::Values(GoldenCase{"en", "en", "en_US", "fixture-machine.en.txt", fixtureMachine},
                      GoldenCase{"ja", "ja", "ja_JP", "fixture-machine.ja.txt", fixtureMachine},
                      GoldenCase{"sata_en", "en", "en_US", "sata-machine.en.txt", sataMachine},
                      GoldenCase{"sata_ja", "ja", "ja_JP", "sata-machine.ja.txt", sataMachine}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quenwick
