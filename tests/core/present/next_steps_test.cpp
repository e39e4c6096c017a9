/*
 * Tests that NextSteps::steps turns a disk's verdict, findings, history and connection into an
 * ordered list of advice steps, each a catalog key plus an optional action, and that each key has
 * catalog text. Tests how Help::pageURL picks the help page: with a site host it builds a site
 * address, otherwise it uses the first root holding the language's edition and falls back to the
 * last root. The Japanese edition is chosen only for exactly "ja". Also covers percent-encoding in
 * fileURL, the roots helpRoots derives from the binary's location, and the XDG data directories
 * that dataDirs reads. backupToolURI looks for a backup tool's desktop entry there, and
 * timeMachineSettingsURL falls back to the help page's backup section when none is found. File
 * existence and the environment are passed in as functions, so most tests fake them with filesIn
 * and env.
 */
#include "core/present/next_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>

#include "ata_fixture.h"
#include "core/base/build_info.h"
#include "core/present/help_links.h"
#include "core/text/l10n.h"

namespace quenwick {
namespace {

using Action = NextStep::Action;

// An NVMe reading with spare far above its threshold and no wear or warning bits set; the cases
// show it alone gives a healthy verdict, and the other helpers start from it and change one field.
SMARTReading goodReading() {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.temperatureCelsius = 35;
    r.powerOnHours = {500, 0};
    r.dataUnitsWritten = {1000, 0};
    return r;
}

// Name, size and SSD flag are fixed, so only the connection, the read outcome and the optional
// history differ between cases; no history means no comparison was made.
DiskInfo disk(Connection connection, ReadOutcome outcome,
              std::optional<HistoryStatus> history = std::nullopt) {
    return DiskInfo("nvme0n1", "Disk", std::move(connection), 1000, true, {}, std::move(outcome),
                    std::move(history));
}

// A SATA disk whose cable garbled data since the last check, with the given bad-sector growth.
DiskInfo cableErrors(std::uint64_t badSectors) {
    // The fields are bad-sector growth, then connection-error growth. In the cases below, 4
    // connection errors bring the cable step, while 0 bad sectors keep the verdict healthy and 2
    // make it "errorsIncreasing".
    HistoryComparison c;
    c.ata = AtaHistoryDelta{badSectors, 4};
    return DiskInfo("sda", "Disk", Connection::sata(), 1000, false, {},
                    ReadOutcome::readAta(ata_fixture::qemu()), HistoryStatus::compared(c));
}

// Only the media-error delta is set; any positive amount makes a readable NVMe disk
// "errorsIncreasing", while an unreadable disk ignores it.
HistoryStatus moreErrors(double added) {
    HistoryComparison c;
    c.mediaErrorsDelta = added;
    return HistoryStatus::compared(c);
}

struct StepCase {
    const char* name;
    DiskInfo disk;
    std::vector<NextStep> expected;
};

// gtest calls this to print a parameter, so a failing case is reported by its name rather than by
// its bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class StepsTest : public ::testing::TestWithParam<StepCase> {};

// The whole vector is compared, so both the order of the steps and each step's action must match.
TEST_P(StepsTest, FollowsVerdictFindingsAndPlacement) {
    const auto& c = GetParam();
    EXPECT_EQ(NextSteps::steps(c.disk), c.expected) << c.name;
}

std::vector<StepCase> stepCases() {
    // Only the wear percentage changes: the cases treat 85 as high wear alone, and 100, 104 and
    // 120 as past the estimate, which adds a replacement step.
    auto worn = [](std::uint8_t used) {
        SMARTReading r = goodReading();
        r.percentageUsed = used;
        return ReadOutcome::read(r);
    };
    // Only the critical-warning bits change; both 0x04 and 0x08 lead to danger in the cases below.
    auto withWarning = [](std::uint8_t bits) {
        SMARTReading r = goodReading();
        r.criticalWarning = bits;
        return ReadOutcome::read(r);
    };
    // Each expected list starts with the verdict step, which always carries the backup action,
    // followed by at most one placement or cable step. Built-in disks get their placement step
    // with the repair action; other disks, and the cable step, get no action.
    return {
        {"healthy built-in",
         disk(Connection::builtIn(), ReadOutcome::read(goodReading())),
         {{"next.healthy", Action::openTimeMachine}}},
        {"healthy external",
         disk(Connection::usb(), ReadOutcome::read(goodReading())),
         {{"next.healthy", Action::openTimeMachine}}},
        {"unreadable usb",
         disk(Connection::usb(), ReadOutcome::unreadable(UnreadableReason::usbBridge())),
         {{"next.unreadable", Action::openTimeMachine}}},
        {"unreadable built-in, history ignored",
         disk(Connection::builtIn(),
              ReadOutcome::unreadable(
                  UnreadableReason::failed(13, UnreadableReason::Origin::openErrno)),
              moreErrors(4)),
         {{"next.unreadable", Action::openTimeMachine}}},
        {"caution: errors increasing and wear past estimate, external",
         disk(Connection::externalPCIe(), worn(104), moreErrors(2)),
         {{"next.caution.errorsIncreasing", Action::openTimeMachine},
          {"next.external.replaceSoon", std::nullopt}}},
        {"caution: wear past estimate, built in",
         disk(Connection::builtIn(), worn(100)),
         {{"next.caution", Action::openTimeMachine},
          {"next.builtIn.consultApple", Action::openAppleRepair}}},
        {"caution: wear past estimate on an unknown bus counts as not built in",
         disk(Connection::other("SCSI"), worn(120)),
         {{"next.caution", Action::openTimeMachine}, {"next.external.replaceSoon", std::nullopt}}},
        {"caution: wear high only",
         disk(Connection::builtIn(), worn(85)),
         {{"next.caution", Action::openTimeMachine}}},
        {"caution: errors increasing only, built in",
         disk(Connection::builtIn(), ReadOutcome::read(goodReading()), moreErrors(1)),
         {{"next.caution.errorsIncreasing", Action::openTimeMachine}}},
        {"danger built-in",
         disk(Connection::builtIn(), withWarning(0x04)),
         {{"next.danger", Action::openTimeMachine},
          {"next.builtIn.repair", Action::openAppleRepair}}},
        // The cable's note asks for an action: never "Nothing to do" beside it.
        {"healthy SATA disk with a cable note",
         cableErrors(0),
         {{"next.healthy.disk", Action::openTimeMachine}, {"next.checkCable", std::nullopt}}},
        {"caution with a cable note: both steps",
         cableErrors(2),
         {{"next.caution.errorsIncreasing", Action::openTimeMachine},
          {"next.checkCable", std::nullopt}}},
        {"danger external, with growing errors too",
         disk(Connection::sata(), withWarning(0x08), moreErrors(3)),
         {{"next.danger", Action::openTimeMachine}, {"next.external.replace", std::nullopt}}},
    };
}

// Each case becomes its own test instance, named in failure output by the PrintTo above.
INSTANTIATE_TEST_SUITE_P(Cases, StepsTest, ::testing::ValuesIn(stepCases()));

// Steps are equal only when both key and action match, and an absent action differs from any
// present one; id() returns the key.
TEST(NextStep, EqualityLooksAtKeyAndAction) {
    EXPECT_EQ((NextStep{"a", Action::openTimeMachine}), (NextStep{"a", Action::openTimeMachine}));
    EXPECT_NE((NextStep{"a", Action::openTimeMachine}), (NextStep{"a", Action::openAppleRepair}));
    EXPECT_NE((NextStep{"a", Action::openTimeMachine}), (NextStep{"a", std::nullopt}));
    EXPECT_NE((NextStep{"a", std::nullopt}), (NextStep{"b", std::nullopt}));
    EXPECT_EQ((NextStep{"next.danger", std::nullopt}).id(), "next.danger");
}

// The list covers every key the step cases above produce.
TEST(NextStep, TextIsTheLookedUpSentence) {
    for (const char* key :
         {"next.healthy", "next.healthy.disk", "next.checkCable", "next.caution",
          "next.caution.errorsIncreasing", "next.builtIn.consultApple", "next.external.replaceSoon",
          "next.danger", "next.builtIn.repair", "next.external.replace", "next.unreadable"}) {
        // Only the key matters for the text, so no action is given.
        const NextStep step{key, std::nullopt};
        EXPECT_EQ(step.text(), L10n::text(key));
        // Every advice key must be in the catalog: a missing one would show the raw key.
        EXPECT_NE(step.text(), key);
    }
}

// --- addresses --------------------------------------------------------------------------------

Help::FileExists filesIn(std::set<std::string> files) {
    // The predicate matches the path's exact string against the set, with no normalisation, so
    // expected paths must be spelled exactly as pageURL or backupToolURI builds them.
    return [files = std::move(files)](const std::filesystem::path& p) {
        return files.count(p.string()) > 0;
    };
}

// edition is the help edition the language should get: "ja" only for the exact string "ja", and
// "en" for everything else.
struct PageCase {
    std::string language;
    std::string edition;
};

// The language is quoted so that the empty-string case is visible in failure output.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "\"" << c.language << "\"";
}

class PageTest : public ::testing::TestWithParam<PageCase> {};

// With a non-empty host, roots and files are not consulted: no file exists, yet a site address
// comes back. The Japanese edition lacks the language segment that the English one carries.
TEST_P(PageTest, SiteHostPicksJapaneseOnlyForExactlyJa) {
    const auto& c = GetParam();
    const std::string expected = c.edition == "ja" ? "https://help.example/quenwick/linux/help"
                                                   : "https://help.example/en/quenwick/linux/help";
    EXPECT_EQ(Help::pageURL(c.language, "help.example", {"/nowhere"}, filesIn({})), expected);
}

// With an empty host, the page is looked up as <root>/<edition>/index.html and returned as a file
// URL.
TEST_P(PageTest, LocalCopyPicksJapaneseOnlyForExactlyJa) {
    const auto& c = GetParam();
    const auto exists = filesIn(
        {"/opt/q/share/quenwick/help/en/index.html", "/opt/q/share/quenwick/help/ja/index.html"});
    EXPECT_EQ(Help::pageURL(c.language, "", {"/opt/q/share/quenwick/help"}, exists),
              "file:///opt/q/share/quenwick/help/" + c.edition + "/index.html");
}

// Uses the build's own host and roots. The file-URL shape can only be checked when the build has
// no site host; in both cases the repair link is the help page plus its "repair" section.
TEST_P(PageTest, RunningProgramUsesTheSameEdition) {
    const auto& c = GetParam();
    const std::string page = Help::pageURL(c.language);
    const std::string tail = "/" + c.edition + "/index.html";
    if (std::string(build::siteHost).empty()) {
        ASSERT_GE(page.size(), tail.size());
        EXPECT_EQ(page.substr(page.size() - tail.size()), tail) << page;
        EXPECT_EQ(page.rfind("file:///", 0), 0u) << page;
    }
    EXPECT_EQ(NextSteps::appleRepairURL(c.language), page + "#repair");
}

// "ja-JP" and "JA" fall back to English because the match is exact and case-sensitive; the empty
// language also gets English.
INSTANTIATE_TEST_SUITE_P(Languages, PageTest,
                         ::testing::Values(PageCase{"ja", "ja"}, PageCase{"en", "en"},
                                           PageCase{"fr", "en"}, PageCase{"ja-JP", "en"},
                                           PageCase{"JA", "en"}, PageCase{"", "en"}));

// Roots are tried in order, and the first that holds this edition's index.html wins. When none
// does, the last root is used anyway, so a file URL always results.
TEST(HelpPage, FirstExistingRootWinsAndTheLastIsTheFallback) {
    const std::vector<std::filesystem::path> roots = {"/usr/share/quenwick/help", "/build/help",
                                                      "/src/data/help"};
    EXPECT_EQ(Help::pageURL("en", "", roots,
                            filesIn({"/build/help/en/index.html", "/src/data/help/en/index.html"})),
              "file:///build/help/en/index.html");
    // A root that has only the other edition does not count for this one.
    EXPECT_EQ(Help::pageURL("ja", "", roots,
                            filesIn({"/usr/share/quenwick/help/en/index.html",
                                     "/src/data/help/ja/index.html"})),
              "file:///src/data/help/ja/index.html");
    EXPECT_EQ(Help::pageURL("en", "", roots, filesIn({})), "file:///src/data/help/en/index.html");
}

// The install prefix is the parent of the binary's bin directory, joined with the build's install
// data directory; the build share tree and the source tree follow as fallbacks.
TEST(HelpPage, RootsFollowTheRunningBinarysPrefix) {
    const auto roots = Help::helpRoots("/opt/quenwick/bin/quenwick");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0],
              std::filesystem::path("/opt/quenwick") / build::installDataDir / "quenwick/help");
    EXPECT_EQ(roots[1], std::filesystem::path(build::buildShareDir) / "quenwick/help");
    EXPECT_EQ(roots[2], std::filesystem::path(build::sourceDir) / "data/help");
    // Without a known binary only the build and source trees remain.
    EXPECT_EQ(Help::helpRoots("").size(), 2u);
}

// Reads the real help pages from the source tree. The anchors include "repair" and "backup", which
// appleRepairURL and the backup fallback append as fragments.
TEST(HelpPage, SourceTreeHoldsBothEditionsWithEverySection) {
    for (const char* language : {"en", "ja"}) {
        const std::filesystem::path page =
            std::filesystem::path(QUENWICK_SOURCE_DIR) / "data/help" / language / "index.html";
        std::ifstream in(page);
        ASSERT_TRUE(in) << page;
        // The whole file is read into one string; the empty braces form the end iterator.
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        for (const char* id :
             {"verdicts", "metrics", "backup", "repair", "external", "permissions"}) {
            EXPECT_NE(html.find(std::string("id=\"") + id + "\""), std::string::npos)
                << language << " lacks #" << id;
        }
        // Each edition must also declare its own language on the html element.
        EXPECT_NE(html.find(std::string("<html lang=\"") + language + "\""), std::string::npos);
    }
}

// Unreserved characters and slashes pass through unchanged. Space, '#' and '%' become %20, %23 and
// %25, and a non-ASCII character becomes its UTF-8 bytes, each percent-encoded.
TEST(FileURL, EncodesWhatAURLCannotCarry) {
    EXPECT_EQ(Help::fileURL("/a/b-c_d.e~f/index.html"), "file:///a/b-c_d.e~f/index.html");
    EXPECT_EQ(Help::fileURL("/home/my docs/#1%/x.html"), "file:///home/my%20docs/%231%25/x.html");
    EXPECT_EQ(Help::fileURL("/ヘルプ"), "file:///%E3%83%98%E3%83%AB%E3%83%97");
}

// --- backup tool ------------------------------------------------------------------------------

Help::Environment env(std::map<std::string, std::string> values) {
    // Stands in for the process environment: a missing name gives nullopt, while a name mapped to
    // "" gives an empty string, which dataDirs must treat as unset.
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(DataDirs, FollowTheXdgRules) {
    using Dirs = std::vector<std::filesystem::path>;
    // With no XDG variables, HOME/.local/share comes first, then the two default system
    // directories.
    EXPECT_EQ(Help::dataDirs(env({{"HOME", "/home/u"}})),
              (Dirs{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
    // XDG_DATA_HOME replaces the home default, and XDG_DATA_DIRS, split on ':', replaces the
    // system defaults.
    EXPECT_EQ(
        Help::dataDirs(env(
            {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_DATA_DIRS", "/a:/b/share"}})),
        (Dirs{"/x/data", "/a", "/b/share"}));
    // Empty values mean unset; relative and empty entries are ignored.
    EXPECT_EQ(Help::dataDirs(env({{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}})),
              (Dirs{"/h/.local/share", "/usr/local/share", "/usr/share"}));
    // The relative XDG_DATA_HOME is dropped, and with no HOME nothing takes its place. The
    // non-empty XDG_DATA_DIRS still replaces the defaults, so only "/ok" survives its empty and
    // relative entries.
    EXPECT_EQ(Help::dataDirs(env({{"XDG_DATA_HOME", "rel"}, {"XDG_DATA_DIRS", "::rel:/ok:"}})),
              (Dirs{"/ok"}));
    // With nothing set, only the system defaults remain.
    EXPECT_EQ(Help::dataDirs(env({})), (Dirs{"/usr/local/share", "/usr/share"}));
}

// Each data directory is searched in its "applications" subdirectory; the URI names the entry
// without its ".desktop" suffix.
TEST(BackupTool, GnomeToolFirstThenKdeThenNone) {
    const std::vector<std::filesystem::path> dirs = {"/home/u/.local/share", "/usr/share"};
    // With both entries installed in the same directory, the first kind is chosen.
    EXPECT_EQ(
        Help::backupToolURI(dirs, filesIn({"/usr/share/applications/org.gnome.DejaDup.desktop",
                                           "/usr/share/applications/kcm_kup.desktop"})),
        "desktop-entry:org.gnome.DejaDup");
    EXPECT_EQ(
        Help::backupToolURI(dirs, filesIn({"/home/u/.local/share/applications/kcm_kup.desktop"})),
        "desktop-entry:kcm_kup");
    EXPECT_EQ(Help::backupToolURI(
                  dirs, filesIn({"/home/u/.local/share/applications/org.gnome.DejaDup.desktop"})),
              "desktop-entry:org.gnome.DejaDup");
    // A file of that name elsewhere, or in a directory we were not told about, does not count.
    EXPECT_EQ(Help::backupToolURI(dirs, filesIn({"/usr/share/org.gnome.DejaDup.desktop",
                                                 "/opt/applications/kcm_kup.desktop"})),
              std::nullopt);
    // With no data directories, nothing is found, whatever files exist.
    EXPECT_EQ(Help::backupToolURI({}, filesIn({"/usr/share/applications/kcm_kup.desktop"})),
              std::nullopt);
}

// Runs against the real environment and filesystem, so the expected value is built the same way:
// the installed tool if one is found, else the backup section of the help page in the preferred
// language.
TEST(BackupTool, SettingsURLIsTheInstalledToolOrTheHelpPagesBackupSection) {
    const auto dirs = Help::dataDirs(Help::processEnvironment());
    const auto tool = Help::backupToolURI(dirs, Help::realFiles());
    const std::string expected =
        tool ? *tool : Help::pageURL(L10n::preferredLanguage()) + "#backup";
    EXPECT_EQ(NextSteps::timeMachineSettingsURL(), expected);
    // Repeated calls return the same address.
    EXPECT_EQ(NextSteps::timeMachineSettingsURL(), NextSteps::timeMachineSettingsURL());
}

}  // namespace
}  // namespace quenwick
