/*
 * Tests the locale-aware text in Presentation: number rounding and grouping, byte scaling,
 * durations, disk titles and subtitles, and the connection, verdict, reason and finding texts. It
 * also tests date-time, history lines, gauge clamping and the NVMe metric rows. Expected strings
 * are built from L10n::text, or from the English .po catalog through en() where a plural form
 * depends on a count. The tests therefore check which key, arguments and form are chosen rather
 * than fixed wording.
 */
#include "core/present/presentation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "core/text/l10n.h"
#include "po_reader.h"

namespace quenwick {
namespace {

using L10n::text;
namespace P = Presentation;

// What the English catalog says for `key` with `count`: its singular or plural form, or its one
// text for a key without plural forms. The tests run in English.
std::string en(const std::string& key, std::uint64_t count, const std::vector<std::string>& args) {
    // Parsed once and kept for all later calls; at() throws on a key missing from the catalog,
    // which fails the test.
    static const auto catalog = testing::readPoEntries(testing::poPath("en"));
    const auto& forms = catalog.at(key).forms;
    // A key with one form uses it for every count. Otherwise the English rule applies: form 0 for
    // exactly 1, form 1 for everything else, including 0.
    return L10n::substitute(forms.size() == 1 ? forms[0] : forms[count == 1 ? 0 : 1], args);
}

struct FormatCase {
    double value;
    std::string locale;
    std::string expected;
};

class NumberTest : public ::testing::TestWithParam<FormatCase> {};
// Halves go to the even integer (2.5→2, 3.5→4, -2.5→-2). Grouping follows the locale: ',' for
// en_US and ja_JP, '.' for de_DE.
TEST_P(NumberTest, RoundsHalfToEvenWithLocaleGrouping) {
    const auto& c = GetParam();
    EXPECT_EQ(P::number(c.value, c.locale), c.expected) << c.value << " " << c.locale;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTest,
    ::testing::Values(FormatCase{0, "en_US", "0"}, FormatCase{1234.4, "en_US", "1,234"},
                      FormatCase{2.5, "en_US", "2"}, FormatCase{3.5, "en_US", "4"},
                      FormatCase{0.5, "en_US", "0"}, FormatCase{-2.5, "en_US", "-2"},
                      FormatCase{1234567, "en_US", "1,234,567"},
                      FormatCase{1234567, "de_DE", "1.234.567"},
                      FormatCase{1234567, "ja_JP", "1,234,567"}, FormatCase{2.5, "de_DE", "2"},
                      FormatCase{3.5, "ja_JP", "4"},
                      // Counters beyond 64 bits stay exact digits, never exponents.
                      FormatCase{1e21, "en_US", "1,000,000,000,000,000,000,000"},
                      FormatCase{18446744073709551616.0, "de_DE", "18.446.744.073.709.551.616"},
                      // What rounds to zero has no sign.
                      FormatCase{-0.4, "en_US", "0"}, FormatCase{-0.4, "ja_JP", "0"},
                      FormatCase{-0.4, "de_DE", "0"}, FormatCase{-0.0, "en_US", "0"},
                      FormatCase{-0.6, "de_DE", "-1"}));

class BytesTest : public ::testing::TestWithParam<FormatCase> {};
// Units step by 1000, with one fraction digit below 10. For example, 1,250 is 1.25 KB, rounded to
// the even 1.2; 10,500 is 10.5 KB, shown as 10; 11,500 is 11.5, shown as 12.
TEST_P(BytesTest, ScalesByThousandsBeforeRounding) {
    const auto& c = GetParam();
    EXPECT_EQ(P::bytes(c.value, c.locale), c.expected) << c.value << " " << c.locale;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesTest,
    ::testing::Values(
        FormatCase{0, "en_US", "0 B"}, FormatCase{999, "en_US", "999 B"},
        FormatCase{1000, "en_US", "1 KB"},
        // The unit is chosen on the unrounded value.
        FormatCase{999999, "en_US", "1,000 KB"}, FormatCase{999999, "de_DE", "1.000 KB"},
        FormatCase{9999, "en_US", "10 KB"}, FormatCase{1.5e6, "en_US", "1.5 MB"},
        FormatCase{1.5e6, "de_DE", "1,5 MB"}, FormatCase{1.5e6, "ja_JP", "1.5 MB"},
        // One fraction digit below 10, none from 10 on; halves go to the even digit.
        FormatCase{1250, "en_US", "1.2 KB"}, FormatCase{10500, "en_US", "10 KB"},
        FormatCase{11500, "en_US", "12 KB"}, FormatCase{1234567890, "de_DE", "1,2 GB"},
        FormatCase{512110190592, "en_US", "512 GB"}, FormatCase{2000398934016, "en_US", "2 TB"},
        // Nothing above EB.
        FormatCase{1e21, "en_US", "1,000 EB"}, FormatCase{1e24, "ja_JP", "1,000,000 EB"},
        FormatCase{1e18, "en_US", "1 EB"},
        // A negative count is never scaled.
        FormatCase{-5000, "en_US", "-5,000 B"}, FormatCase{-1, "de_DE", "-1 B"}));

struct DurationCase {
    double minutes;
    const char* key;
    double shown;
};

class DurationTest : public ::testing::TestWithParam<DurationCase> {};
// Below 120 minutes the count stays in minutes. From 120 on it is whole hours, rounded half away
// from zero: 149 → 2.48 → 2, 150 → 2.5 → 3, 210 → 3.5 → 4, 10,000 → 166.7 → 167.
TEST_P(DurationTest, MinutesBelowTwoHoursThenWholeHours) {
    const auto& c = GetParam();
    // Only the number follows the locale; the sentence comes from the English catalog for every
    // locale.
    for (const char* locale : {"en_US", "de_DE", "ja_JP"}) {
        EXPECT_EQ(P::duration(c.minutes, locale),
                  en(c.key, static_cast<std::uint64_t>(c.shown), {P::number(c.shown, locale)}))
            << c.minutes << " " << locale;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, DurationTest,
                         ::testing::Values(DurationCase{0, "duration.minutes", 0},
                                           DurationCase{1, "duration.minutes", 1},
                                           DurationCase{119, "duration.minutes", 119},
                                           DurationCase{120, "duration.hours", 2},
                                           // Hours round halves away from zero.
                                           DurationCase{149, "duration.hours", 2},
                                           DurationCase{150, "duration.hours", 3},
                                           DurationCase{210, "duration.hours", 4},
                                           DurationCase{10000, "duration.hours", 167},
                                           DurationCase{600000, "duration.hours", 10000}));

TEST(Duration, KeysHaveCatalogTexts) {
    EXPECT_NE(text("duration.minutes"), "duration.minutes");
    EXPECT_NE(text("duration.hours"), "duration.hours");
    // 1,234 × 60 minutes is exactly 1,234 hours, grouped German-style.
    EXPECT_EQ(P::duration(1234 * 60, "de_DE"), en("duration.hours", 1234, {"1.234"}));
}

// The outcome is fixed, since these tests vary only the product name, connection, SSD flag, size
// and volumes.
DiskInfo disk(Connection connection, std::optional<std::string> product = std::nullopt,
              std::optional<bool> ssd = std::nullopt, std::int64_t size = 0,
              std::vector<std::string> volumes = {}) {
    return DiskInfo("disk0", std::move(product), std::move(connection), size, ssd,
                    std::move(volumes), ReadOutcome::unreadable(UnreadableReason::usbBridge()));
}

TEST(Title, BuiltInDisksAreNamedByKindNeverByProduct) {
    // A built-in disk is named by its SSD flag alone, and an unknown flag counts as a plain disk.
    EXPECT_EQ(P::title(disk(Connection::builtIn(), "Samsung SSD 990", true)),
              text("disk.builtInSSD"));
    EXPECT_EQ(P::title(disk(Connection::builtIn(), "WDC WD10", false)), text("disk.builtInDisk"));
    EXPECT_EQ(P::title(disk(Connection::builtIn(), "X", std::nullopt)), text("disk.builtInDisk"));
    EXPECT_NE(text("disk.builtInSSD"), text("disk.builtInDisk"));
}

TEST(Title, OtherDisksUseTheirProductNameExactly) {
    // Other disks show their product name verbatim, spaces included; without one, the generic
    // external name is used.
    EXPECT_EQ(P::title(disk(Connection::usb(), " Odd  Name ", true)), " Odd  Name ");
    EXPECT_EQ(P::title(disk(Connection::usb())), text("disk.external"));
    EXPECT_EQ(P::title(disk(Connection::sata(), "ST2000")), "ST2000");
    EXPECT_EQ(P::title(disk(Connection::other("Virtio"))), text("disk.external"));
    EXPECT_NE(text("disk.external"), "disk.external");
}

TEST(Subtitle, VolumesThenSizeThenConnection) {
    const auto sep = text("subtitle.separator");
    const auto usb = disk(Connection::usb(), "Box", true, 2'000'398'934'016, {"Data", "Backup"});
    // Volumes joined by the list separator come first, then the size (2,000,398,934,016 bytes → "2
    // TB"), then the connection, each part split by the subtitle separator.
    EXPECT_EQ(P::subtitle(usb, "en_US"), "Data" + text("list.separator") + "Backup" + sep + "2 TB" +
                                             sep + text("connection.usb"));
    // Without volumes the size leads; 1.5e12 bytes in de_DE is "1,5 TB".
    EXPECT_EQ(P::subtitle(disk(Connection::builtIn(), {}, true, 1'500'000'000'000), "de_DE"),
              "1,5 TB" + sep + text("connection.builtIn"));
    EXPECT_EQ(P::subtitle(disk(Connection::sata(), {}, {}, 0, {"System"}), "en_US"),
              "System" + sep + text("connection.sata"));
}

TEST(Subtitle, WithoutVolumesOrSizeOnlyTheConnection) {
    EXPECT_EQ(P::subtitle(disk(Connection::other("SCSI")), "en_US"), "SCSI");
    // A size of 0 or less is left out.
    EXPECT_EQ(P::subtitle(disk(Connection::usb(), {}, {}, -1), "en_US"), text("connection.usb"));
}

TEST(ConnectionText, KnownKindsAreLookedUpOtherIsShownAsIs) {
    EXPECT_EQ(P::connection(Connection::builtIn()), text("connection.builtIn"));
    EXPECT_EQ(P::connection(Connection::usb()), text("connection.usb"));
    EXPECT_EQ(P::connection(Connection::externalPCIe()), text("connection.externalPCIe"));
    EXPECT_EQ(P::connection(Connection::sata()), text("connection.sata"));
    // An "other" connection is shown verbatim and never looked up, even when it looks like a
    // catalog key.
    EXPECT_EQ(P::connection(Connection::other("verdict.healthy")), "verdict.healthy");
    EXPECT_EQ(P::connection(Connection::other("?")), "?");
}

TEST(VerdictText, EachVerdictHasItsOwnTitleAndSummary) {
    const std::vector<std::pair<Verdict, std::string>> cases = {
        {Verdict::healthy, "healthy"},
        {Verdict::caution, "caution"},
        {Verdict::danger, "danger"},
        {Verdict::unreadable, "unreadable"}};
    std::set<std::string> titles;
    for (const auto& [verdict, name] : cases) {
        EXPECT_EQ(P::verdictTitle(verdict), text("verdict." + name));
        EXPECT_EQ(P::verdictSummary(verdict), text("summary." + name));
        titles.insert(P::verdictTitle(verdict));
    }
    // The set holds four distinct titles, so no two verdicts share one.
    EXPECT_EQ(titles.size(), cases.size());
}

struct ReasonCase {
    UnreadableReason reason;
    std::string key;
    std::vector<std::string> args;
};

class ReasonTest : public ::testing::TestWithParam<ReasonCase> {};
// The second check makes sure the key has catalog text.
TEST_P(ReasonTest, ComposesTheReasonText) {
    const auto& c = GetParam();
    EXPECT_EQ(P::reason(c.reason), text(c.key, c.args));
    EXPECT_NE(text(c.key), c.key);
}
// Failure codes print as lowercase hex without padding. Negative codes print as their 32-bit two's
// complement, so -1 is 0xffffffff and the int32 minimum is 0x80000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReasonTest,
    ::testing::Values(
        ReasonCase{UnreadableReason::failed(5), "reason.failed", {"0x5"}},
        ReasonCase{UnreadableReason::failed(-1), "reason.failed", {"0xffffffff"}},
        ReasonCase{UnreadableReason::failed(255), "reason.failed", {"0xff"}},
        ReasonCase{UnreadableReason::failed(0), "reason.failed", {"0x0"}},
        ReasonCase{UnreadableReason::failed(0x2A0B), "reason.failed", {"0x2a0b"}},
        ReasonCase{UnreadableReason::failed(std::numeric_limits<std::int32_t>::min()),
                   "reason.failed",
                   {"0x80000000"}},
        // EACCES and EPERM from open or ioctl: the kernel wants administrator rights, and the
        // text says how.
        ReasonCase{UnreadableReason::failed(13, UnreadableReason::Origin::openErrno),
                   "reason.needsAdmin",
                   {}},
        ReasonCase{UnreadableReason::failed(1, UnreadableReason::Origin::openErrno),
                   "reason.needsAdmin",
                   {}},
        ReasonCase{UnreadableReason::failed(13, UnreadableReason::Origin::commandErrno),
                   "reason.needsAdmin",
                   {}},
        ReasonCase{UnreadableReason::failed(1, UnreadableReason::Origin::commandErrno),
                   "reason.needsAdmin",
                   {}},
        // The same numbers as a controller's NVMe status are a failed read like any other.
        ReasonCase{UnreadableReason::failed(13, UnreadableReason::Origin::deviceStatus),
                   "reason.failed",
                   {"0xd"}},
        ReasonCase{UnreadableReason::failed(1, UnreadableReason::Origin::deviceStatus),
                   "reason.failed",
                   {"0x1"}},
        ReasonCase{UnreadableReason::failed(13), "reason.failed", {"0xd"}},
        // A SATA or virtio disk is told what it is and why it has no log, never that SATA
        // disks can be read.
        ReasonCase{
            UnreadableReason::notSupported(Connection::sata()), "reason.notSupported.sata", {}},
        ReasonCase{UnreadableReason::notSupported(Connection::other("Virtio")),
                   "reason.notSupported.virtio",
                   {}},
        ReasonCase{UnreadableReason::notSupported(Connection::other("SCSI")),
                   "reason.notSupported",
                   {"SCSI"}},
        ReasonCase{UnreadableReason::usbBridge(), "reason.usb", {}},
        ReasonCase{UnreadableReason::invalidValues(), "reason.invalid", {}}));

TEST(Reason, NeedsAdminTellsHowToGetAccess) {
    // The admin sentence names the command to run and carries no hex code.
    const auto en = P::reason(UnreadableReason::failed(13, UnreadableReason::Origin::openErrno));
    EXPECT_NE(en.find("sudo quenwick --report"), std::string::npos) << en;
    EXPECT_EQ(en.find("0x"), std::string::npos);
}

TEST(ReasonDetails, OnlyUsbBridgeDisksHaveThem) {
    // Both names are set, so that only the outcome decides whether details appear.
    auto d = disk(Connection::usb());
    d.usbEnclosureName = "Box";
    d.usbHubName = "Hub";
    for (auto why : {UnreadableReason::failed(5), UnreadableReason::invalidValues(),
                     UnreadableReason::notSupported(Connection::usb())}) {
        d.outcome = ReadOutcome::unreadable(why);
        EXPECT_TRUE(P::reasonDetails(d).empty());
    }
    d.outcome = ReadOutcome::read(SMARTReading{});
    EXPECT_TRUE(P::reasonDetails(d).empty());

    d.outcome = ReadOutcome::unreadable(UnreadableReason::usbBridge());
    // The order is enclosure, hub, then the general sentence. A missing name only drops its own
    // line, and the general sentence stays.
    EXPECT_EQ(P::reasonDetails(d),
              (std::vector<std::string>{text("usb.enclosure", {"Box"}), text("usb.hub", {"Hub"}),
                                        text("usb.otherCases")}));
    d.usbEnclosureName.reset();
    EXPECT_EQ(P::reasonDetails(d),
              (std::vector<std::string>{text("usb.hub", {"Hub"}), text("usb.otherCases")}));
    d.usbHubName.reset();
    EXPECT_EQ(P::reasonDetails(d), std::vector<std::string>{text("usb.otherCases")});
    d.usbEnclosureName = "Box";
    EXPECT_EQ(P::reasonDetails(d),
              (std::vector<std::string>{text("usb.enclosure", {"Box"}), text("usb.otherCases")}));
}

struct FindingCase {
    Finding finding;
    std::string locale;
    std::string key;
    std::vector<std::string> args;
};

class FindingTest : public ::testing::TestWithParam<FindingCase> {};
TEST_P(FindingTest, ComposesTheFindingText) {
    const auto& c = GetParam();
    EXPECT_EQ(P::finding(c.finding, c.locale), text(c.key, c.args));
    EXPECT_NE(text(c.key), c.key);
}
// Percentages are the bare number plus '%'. Counters use locale grouping, and Counter128{0, 1} is
// 2^64, shown in full.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindingTest,
    ::testing::Values(
        FindingCase{Finding::otherWarning(0xC0), "en_US", "finding.other", {}},
        FindingCase{Finding::wearHigh(85), "en_US", "finding.wearHigh", {"85%"}},
        FindingCase{Finding::wearPastEstimate(255), "de_DE", "finding.wearPast", {"255%"}},
        FindingCase{Finding::mediaErrors(Counter128{1234567, 0}),
                    "de_DE",
                    "finding.mediaErrors",
                    {"1.234.567"}},
        FindingCase{Finding::mediaErrors(Counter128{0, 1}),
                    "en_US",
                    "finding.mediaErrors",
                    {"18,446,744,073,709,551,616"}},
        FindingCase{
            Finding::mediaErrorsIncreasing(3), "ja_JP", "finding.mediaErrorsIncreasing", {"3"}},
        FindingCase{Finding::spareBelowThreshold(), "en_US", "finding.spare", {}},
        FindingCase{Finding::reliabilityDegraded(), "en_US", "finding.reliability", {}},
        FindingCase{Finding::readOnly(), "en_US", "finding.readOnly", {}},
        FindingCase{Finding::volatileBackupFailed(), "en_US", "finding.volatileBackup", {}},
        FindingCase{Finding::persistentMemoryReadOnly(), "en_US", "finding.pmrReadOnly", {}},
        FindingCase{Finding::temperatureWarning(), "en_US", "finding.temperature", {}}));

// 2026-12-13T14:23:05Z
const Instant kEarlier = Instant(std::chrono::seconds(1797171785));

// The arguments follow the earlier date as HistoryComparison fields: wear change, spare change,
// bytes written, errors.
HistoryStatus compared(std::int64_t wear, std::int64_t spare, double written, double errors) {
    return HistoryStatus::compared(HistoryComparison{kEarlier, wear, spare, written, errors});
}

TEST(DateTime, LongDateShortTimeInTheGivenZone) {
    // ICU 72 puts a narrow no-break space (U+202F) before AM/PM.
    EXPECT_EQ(P::dateTime(kEarlier, "en_US", "Europe/Berlin"), "December 13, 2026 at 3:23\u202fPM");
    EXPECT_EQ(P::dateTime(kEarlier, "en_US", "Asia/Tokyo"), "December 13, 2026 at 11:23\u202fPM");
    EXPECT_EQ(P::dateTime(kEarlier, "de_DE", "Europe/Berlin"), "13. Dezember 2026 um 15:23");
    EXPECT_EQ(P::dateTime(kEarlier, "ja_JP", "Asia/Tokyo"), "2026年12月13日 23:23");
}

TEST(History, FirstTimeAndNotComparableAreOneLine) {
    EXPECT_EQ(P::history(HistoryStatus::firstTime(), "en_US"),
              std::vector<std::string>{text("history.firstTime")});
    EXPECT_EQ(P::history(HistoryStatus::notComparable(), "en_US"),
              std::vector<std::string>{text("history.notComparable")});
}

TEST(History, NoChangeGivesFourLines) {
    // The lines come in this order: since, wear, written, errors. A spare line is added only when
    // spare goes down.
    const auto lines = P::history(compared(0, 0, 0, 0), "en_US", "Europe/Berlin");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         text("history.since", {P::dateTime(kEarlier, "en_US", "Europe/Berlin")}),
                         text("history.wear.same"), text("history.written.same"),
                         text("history.errors.same")}));
    // More spare capacity is not mentioned.
    EXPECT_EQ(P::history(compared(0, 5, 0, 0), "en_US", "Europe/Berlin"), lines);
    // The user's own zone is used when none is named.
    EXPECT_EQ(P::history(compared(0, 0, 0, 0), "en_US")[0],
              text("history.since", {P::dateTime(kEarlier, "en_US")}));
}

TEST(History, WrittenCountsFromOneMegabyte) {
    // 999,999 bytes count as unchanged; from 1,000,000 on, the amount is shown in byte units.
    EXPECT_EQ(P::history(compared(0, 0, 999'999, 0), "en_US")[2], text("history.written.same"));
    EXPECT_EQ(P::history(compared(0, 0, 1'000'000, 0), "en_US")[2],
              text("history.written.up", {"1 MB"}));
    EXPECT_EQ(P::history(compared(0, 0, 1.5e12, 0), "de_DE")[2],
              text("history.written.up", {"1,5 TB"}));
}

TEST(History, IncreasesAndLessSpare) {
    // A spare change of -3 adds a fifth line, "down 3%", and 1,234 errors take the plural form.
    const auto lines = P::history(compared(2, -3, 0, 1234), "de_DE", "Europe/Berlin");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], text("history.since", {"13. Dezember 2026 um 15:23"}));
    EXPECT_EQ(lines[1], text("history.wear.up", {"2%"}));
    EXPECT_EQ(lines[3], en("history.errors.up", 1234, {"1.234"}));
    EXPECT_EQ(lines[4], text("history.spare.down", {"3%"}));
    // Negative wear is shown as unchanged; fractions of an error are rounded half to even.
    const auto odd = P::history(compared(-4, 0, -5e6, 0.5), "en_US");
    EXPECT_EQ(odd[1], text("history.wear.same"));
    EXPECT_EQ(odd[2], text("history.written.same"));
    EXPECT_EQ(odd[3], en("history.errors.up", 0, {"0"}));
}

TEST(History, ExtremeSpareDropDoesNotOverflow) {
    // The int64 minimum has no positive counterpart in int64, yet its magnitude,
    // 9,223,372,036,854,775,808, is shown exactly.
    const auto lines =
        P::history(compared(0, std::numeric_limits<std::int64_t>::min(), 0, 0), "en_US");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], text("history.spare.down", {"9,223,372,036,854,775,808%"}));
}

struct GaugeCase {
    double fraction;
    std::optional<double> marker;
    double expectedFraction;
    std::optional<double> expectedMarker;
};

class GaugeTest : public ::testing::TestWithParam<GaugeCase> {};
TEST_P(GaugeTest, ClampsIntoZeroToOne) {
    const auto& c = GetParam();
    // Both the fraction and the marker are clamped into [0, 1]. -0.0 must come out as +0, which
    // the signbit check verifies.
    const Gauge g(c.fraction, c.marker);
    EXPECT_EQ(g.fraction, c.expectedFraction);
    EXPECT_FALSE(std::signbit(g.fraction));
    EXPECT_EQ(g.marker, c.expectedMarker);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeTest,
    ::testing::Values(GaugeCase{0.5, std::nullopt, 0.5, std::nullopt}, GaugeCase{1.5, 2.0, 1, 1.0},
                      GaugeCase{-0.2, -1.0, 0, 0.0}, GaugeCase{0, 0.1, 0, 0.1},
                      GaugeCase{1, 1.0, 1, 1.0}, GaugeCase{-0.0, std::nullopt, 0, std::nullopt},
                      // Not a number would draw nothing sensible: it becomes an empty bar.
                      GaugeCase{std::nan(""), std::nan(""), 0, 0.0}));

TEST(Gauge, EqualityComparesFractionAndMarker) {
    EXPECT_EQ(Gauge(0.5, 0.1), Gauge(0.5, 0.1));
    EXPECT_NE(Gauge(0.5), Gauge(0.5, 0.1));
    EXPECT_NE(Gauge(0.5, 0.2), Gauge(0.5, 0.1));
    // Equality is checked after clamping, so 3 equals 1.
    EXPECT_EQ(Gauge(3), Gauge(1));
}

// 2 data units over 24 power-on hours: exactly one powered day, which the per-day figures below
// rely on.
SMARTReading reading() {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.percentageUsed = 3;
    r.mediaErrors = Counter128{0, 0};
    r.dataUnitsWritten = Counter128{2, 0};
    r.powerOnHours = Counter128{24, 0};
    return r;
}

std::vector<std::string> keysOf(const std::vector<MetricRow>& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(row.key);
    return keys;
}

// The temperature and critical-temperature tiles appear only when their values are set, each in a
// fixed place between mediaErrors and written.
TEST(Metrics, RowsAppearInFixedOrderFiveToSeven) {
    auto r = reading();
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keysOf(P::metrics(r, "en_US")),
              (Keys{"wear", "spare", "mediaErrors", "written", "powerOn"}));
    r.temperatureCelsius = 40;
    EXPECT_EQ(keysOf(P::metrics(r, "en_US")),
              (Keys{"wear", "spare", "mediaErrors", "temperature", "written", "powerOn"}));
    r.criticalTemperatureMinutes = 5;
    EXPECT_EQ(keysOf(P::metrics(r, "en_US")), (Keys{"wear", "spare", "mediaErrors", "temperature",
                                                    "criticalTemp", "written", "powerOn"}));
    r.temperatureCelsius.reset();
    EXPECT_EQ(keysOf(P::metrics(r, "en_US")),
              (Keys{"wear", "spare", "mediaErrors", "criticalTemp", "written", "powerOn"}));
}

TEST(Metrics, RowsCarryLabelsValuesExplanationsAndGauges) {
    auto r = reading();
    r.temperatureCelsius = 36.5;
    r.criticalTemperatureMinutes = 150;
    r.mediaErrors = Counter128{1234, 0};
    const auto rows = P::metrics(r, "de_DE");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (MetricRow{"wear", text("metric.wear"), "3%", text("metric.wear.help"),
                                  Gauge(0.03)}));
    // Spare at 100% fills the bar, and the 10% threshold becomes marker 0.1.
    EXPECT_EQ(rows[1],
              (MetricRow{"spare", text("metric.spare"), text("metric.spare.value", {"100%", "10%"}),
                         text("metric.spare.help"), Gauge(1, 0.1)}));
    EXPECT_EQ(rows[2],
              (MetricRow{"mediaErrors", text("metric.mediaErrors"), text("metric.times", {"1.234"}),
                         text("metric.mediaErrors.help"), std::nullopt}));
    // 36.5 degrees round away from zero to 37, not to the even 36.
    EXPECT_EQ(rows[3], (MetricRow{"temperature", text("metric.temperature"),
                                  text("metric.temperature.value", {"37"}),
                                  text("metric.temperature.help"), std::nullopt}));
    // 150 minutes is 2.5 hours, rounded away from zero to 3.
    EXPECT_EQ(rows[4], (MetricRow{"criticalTemp", text("metric.criticalTemp"),
                                  en("duration.hours", 3, {"3"}), text("metric.criticalTemp.help"),
                                  std::nullopt}));
    // 2 data units are 1,024,000 bytes, shown as "1 MB". With exactly one powered day, the per-day
    // sentence, also 1 MB, is appended to the explanation.
    EXPECT_EQ(rows[5],
              (MetricRow{"written", text("metric.written"), "1 MB",
                         text("metric.written.help") + text("metric.written.perDay", {"1 MB"}),
                         std::nullopt}));
    // 24 hours make one day, so both the hours and the day count are given.
    EXPECT_EQ(rows[6],
              (MetricRow{"powerOn", text("metric.powerOn"),
                         en("metric.powerOn.value", 1, {en("duration.hours", 24, {"24"}), "1"}),
                         text("metric.powerOn.help"), std::nullopt}));
    for (const auto& row : rows) {
        EXPECT_NE(row.label, "metric." + row.key) << row.key;
        EXPECT_FALSE(row.explanation.empty()) << row.key;
        // A row's id is its key.
        EXPECT_EQ(row.id(), row.key);
    }
}

TEST(Metrics, WearAboveHundredShowsTrueNumberAndFullBar) {
    auto r = reading();
    r.percentageUsed = 150;
    // The value keeps the true figure above 100% while the gauge clamps to a full bar; wear has no
    // marker.
    auto wear = P::metrics(r, "en_US")[0];
    EXPECT_EQ(wear.value, "150%");
    EXPECT_EQ(wear.gauge, Gauge(1));
    EXPECT_EQ(wear.gauge->fraction, 1);
    r.percentageUsed = 0;
    wear = P::metrics(r, "en_US")[0];
    EXPECT_EQ(wear.value, "0%");
    EXPECT_EQ(wear.gauge->fraction, 0);
    EXPECT_FALSE(wear.gauge->marker.has_value());
}

TEST(Metrics, TemperatureRoundsHalvesAwayFromZero) {
    const std::vector<std::pair<double, std::string>> cases = {
        {35.5, "36"},
        {36.4, "36"},
        {-0.5, "-1"},
        {-1.4, "-1"},
        {0, "0"},
        // 273 K: -0.15 rounds to negative zero.
        {-0.15, "0"},
        {-0.4, "0"}};
    for (const auto& [celsius, shown] : cases) {
        auto r = reading();
        r.temperatureCelsius = celsius;
        // Index 3 is the temperature tile, because temperature is set and no critical-temperature
        // minutes are.
        EXPECT_EQ(P::metrics(r, "en_US")[3].value, text("metric.temperature.value", {shown}))
            << celsius;
    }
}

TEST(Metrics, PowerOnDaysAndPerDaySentence) {
    auto r = reading();
    r.powerOnHours = Counter128{23, 0};
    // At 23 hours there is less than one powered day, so no per-day sentence; index 3 is the
    // written tile because no temperature is set.
    auto written = P::metrics(r, "en_US")[3];
    EXPECT_EQ(written.explanation, text("metric.written.help"));

    struct Case {
        std::uint64_t hours;
        const char* locale;
        std::string expected;
    };
    const auto hours = [](std::uint64_t n, const std::string& shown) {
        return en("duration.hours", n, {shown});
    };
    // Days are hours ÷ 24, rounded half away from zero: 12 → 0.5 → 1, 36 → 1.5 → 2, 12,345 → 514.4
    // → 514.
    const Case cases[] = {
        // Below half a day the days are left out rather than shown as "about 0 days".
        {0, "en_US", hours(0, "0")},
        {1, "en_US", hours(1, "1")},
        {11, "en_US", hours(11, "11")},
        // 12 and 23 hours round to one day, 36 to two.
        {12, "en_US", en("metric.powerOn.value", 1, {hours(12, "12"), "1"})},
        {23, "en_US", en("metric.powerOn.value", 1, {hours(23, "23"), "1"})},
        {36, "en_US", en("metric.powerOn.value", 2, {hours(36, "36"), "2"})},
        {12345, "de_DE", en("metric.powerOn.value", 514, {hours(12345, "12.345"), "514"})},
    };
    for (const auto& c : cases) {
        r.powerOnHours = Counter128{c.hours, 0};
        EXPECT_EQ(P::metrics(r, c.locale).back().value, c.expected) << c.hours;
    }
}

TEST(Plurals, TheCountAsShownPicksTheForm) {
    struct Case {
        double errors;
        std::uint64_t count;
        const char* shown;
    };
    // Fractions round half to even before the form is chosen: 1.4 reads "1", 0.5 reads "0".
    for (const auto& c : {Case{1, 1, "1"}, Case{2, 2, "2"}, Case{1.4, 1, "1"}, Case{0.5, 0, "0"},
                          Case{1.5, 2, "2"}, Case{21, 21, "21"}}) {
        // Index 3 is the errors line. The form follows the rounded count, so 1.4 takes the
        // singular and 0.5 the plural.
        EXPECT_EQ(P::history(compared(0, 0, 0, c.errors), "en_US")[3],
                  en("history.errors.up", c.count, {c.shown}))
            << c.errors;
    }
    // shownCount turns -1 into 1 and NaN into 0, and caps huge values at the uint64 maximum.
    EXPECT_EQ(P::shownCount(-1.0), 1u);
    EXPECT_EQ(P::shownCount(std::nan("")), 0u);
    EXPECT_EQ(P::shownCount(1e30), std::numeric_limits<std::uint64_t>::max());
}

TEST(WrittenPerPoweredDay, AbsentBelowOneDay) {
    auto r = reading();
    // Per day is bytes ÷ (hours ÷ 24): 1,024,000 bytes over 24 hours give 1,024,000, and over 48
    // hours 512,000. Below 24 hours, including 0, there is no value, while zero written data gives
    // 0 rather than none.
    EXPECT_EQ(P::writtenPerPoweredDay(r), 1'024'000.0);
    r.powerOnHours = Counter128{48, 0};
    EXPECT_EQ(P::writtenPerPoweredDay(r), 512'000.0);
    r.powerOnHours = Counter128{23, 0};
    EXPECT_FALSE(P::writtenPerPoweredDay(r).has_value());
    r.powerOnHours = Counter128{0, 0};
    EXPECT_FALSE(P::writtenPerPoweredDay(r).has_value());
    r.dataUnitsWritten = Counter128{0, 0};
    r.powerOnHours = Counter128{100, 0};
    EXPECT_EQ(P::writtenPerPoweredDay(r), 0.0);
}

}  // namespace
}  // namespace quenwick
