/*
 * Checks the shipped PO catalogs against the tables kept here and against the source tree under
 * src. kPlaceholders lists every allowed key and how many "%@" each text holds, and kCounted with
 * kPluralForms says which keys carry plural forms and how many. The CatalogTest cases run once per
 * language ("en" and "ja") and read each catalog through the po_reader helpers: readPo gives a
 * key-to-text map, and readPoEntries gives entries with their `forms` and `plural` fields. The
 * remaining tests scan the sources with regular expressions to find the keys the code looks up,
 * and check that the catalogs and tables agree with them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "po_reader.h"

namespace quenwick {
namespace {

using testing::poPath;
using testing::readPo;
using testing::readPoEntries;

// Every key we ship and how many "%@" its text must hold: the arguments its callers pass.
const std::map<std::string, int> kPlaceholders = {
    {"app.name", 0},
    {"app.lead", 0},
    {"duration.minutes", 1},
    {"duration.hours", 1},
    {"disk.builtInSSD", 0},
    {"disk.builtInDisk", 0},
    {"disk.external", 0},
    {"connection.builtIn", 0},
    {"connection.usb", 0},
    {"connection.externalPCIe", 0},
    {"connection.sata", 0},
    {"verdict.healthy", 0},
    {"verdict.caution", 0},
    {"verdict.danger", 0},
    {"verdict.unreadable", 0},
    {"summary.healthy", 0},
    {"summary.caution", 0},
    {"summary.danger", 0},
    {"summary.unreadable", 0},
    {"reason.notSupported", 1},
    {"reason.notSupported.virtio", 0},
    {"reason.notSupported.sata", 0},
    {"next.healthy.disk", 0},
    {"next.checkCable", 0},
    {"finding.severity.danger", 0},
    {"finding.severity.caution", 0},
    {"finding.severity.note", 0},
    {"reason.failed", 1},
    {"reason.needsAdmin", 0},
    {"reason.usb", 0},
    {"reason.invalid", 0},
    {"usb.enclosure", 1},
    {"usb.hub", 1},
    {"usb.otherCases", 0},
    {"finding.other", 0},
    {"finding.wearHigh", 1},
    {"finding.wearPast", 1},
    {"finding.mediaErrors", 1},
    {"finding.mediaErrorsIncreasing", 1},
    {"finding.spare", 0},
    {"finding.reliability", 0},
    {"finding.readOnly", 0},
    {"finding.volatileBackup", 0},
    {"finding.pmrReadOnly", 0},
    {"finding.temperature", 0},
    {"history.firstTime", 0},
    {"history.notComparable", 0},
    {"history.since", 1},
    {"history.wear.up", 1},
    {"history.wear.same", 0},
    {"history.written.up", 1},
    {"history.written.same", 0},
    {"history.errors.up", 1},
    {"history.errors.same", 0},
    {"history.spare.down", 1},
    {"metric.wear", 0},
    {"metric.wear.help", 0},
    {"metric.spare", 0},
    {"metric.spare.value", 2},
    {"metric.spare.help", 0},
    {"metric.mediaErrors", 0},
    {"metric.times", 1},
    {"metric.mediaErrors.help", 0},
    {"metric.temperature", 0},
    {"metric.temperature.value", 1},
    {"metric.temperature.help", 0},
    {"metric.criticalTemp", 0},
    {"metric.criticalTemp.help", 0},
    {"metric.written", 0},
    {"metric.written.help", 0},
    {"metric.written.perDay", 1},
    {"metric.powerOn", 0},
    {"metric.powerOn.value", 2},
    {"metric.powerOn.help", 0},
    {"metric.selfTest", 0},
    {"metric.selfTest.help", 0},
    {"metric.selfTest.none", 0},
    {"metric.selfTest.passed", 2},
    {"metric.selfTest.failed", 2},
    {"metric.selfTest.failedAt", 3},
    {"metric.selfTest.aborted", 2},
    {"selfTest.kind.short", 0},
    {"selfTest.kind.extended", 0},
    {"selfTest.kind.conveyance", 0},
    {"selfTest.kind.selective", 0},
    {"selfTest.kind.other", 0},
    {"history.selfTest.passed", 2},
    {"history.selfTest.failed", 2},
    {"history.selfTest.failedAt", 3},
    {"history.selfTest.aborted", 2},
    {"watch.summary.selfTestPassed", 1},
    {"watch.summary.selfTestFailed", 1},
    {"watch.summary.selfTestAborted", 1},
    // SATA disks
    {"finding.ata.statusFailing", 0},
    {"finding.ata.attributeFailing", 1},
    {"finding.ata.manyBadSectors", 1},
    {"finding.ata.selfTestFailed.short", 1},
    {"finding.ata.selfTestFailed.extended", 1},
    {"finding.ata.selfTestFailed.conveyance", 1},
    {"finding.ata.selfTestFailed.selective", 1},
    {"finding.ata.selfTestFailed.other", 1},
    {"finding.ata.oldAgeAttributeFailing", 1},
    {"metric.ata.selfAssessment.noThresholds", 0},
    {"reason.timedOut", 0},
    {"label.note", 0},
    {"note.ata.smartDataChecksum", 0},
    {"note.ata.smartDataUnusable", 0},
    {"note.ata.thresholdsUnusable", 0},
    {"note.ata.selfTestLogUnusable", 0},
    {"note.ata.statisticsUnusable", 0},
    {"finding.ata.reallocated", 1},
    {"finding.ata.reportedUncorrectable", 1},
    {"finding.ata.pending", 1},
    {"finding.ata.offlineUncorrectable", 1},
    {"finding.ata.attributeFailedInPast", 1},
    {"finding.ata.tooHot", 0},
    {"finding.ata.badSectorsIncreasing", 1},
    {"finding.ata.connectionErrorsIncreasing", 1},
    {"metric.ata.notReported", 0},
    {"metric.ata.sectors", 1},
    {"metric.ata.selfAssessment", 0},
    {"metric.ata.selfAssessment.passed", 0},
    {"metric.ata.selfAssessment.failing", 0},
    {"metric.ata.selfAssessment.help", 0},
    {"metric.ata.reallocated", 0},
    {"metric.ata.reallocated.help", 0},
    {"metric.ata.pending", 0},
    {"metric.ata.pending.help", 0},
    {"metric.ata.uncorrectable", 0},
    {"metric.ata.uncorrectable.help", 0},
    {"metric.ata.powerOn.about", 1},
    {"metric.ata.connectionErrors", 0},
    {"metric.ata.connectionErrors.help", 0},
    {"history.ata.sectors.up", 1},
    {"history.ata.sectors.same", 0},
    {"history.ata.connection.up", 1},
    {"list.separator", 0},
    {"subtitle.separator", 0},
    {"list.empty", 0},
    {"volume.root", 0},
    {"next.healthy", 0},
    {"next.caution", 0},
    {"next.caution.errorsIncreasing", 0},
    {"next.builtIn.consultApple", 0},
    {"next.external.replaceSoon", 0},
    {"next.danger", 0},
    {"next.builtIn.repair", 0},
    {"next.external.replace", 0},
    {"next.unreadable", 0},
    {"next.button.timeMachine", 0},
    {"next.button.appleRepair", 0},
    {"label.whyUnreadable", 0},
    {"label.history", 0},
    {"label.whatWeFound", 0},
    {"label.nextSteps", 0},
    {"button.copyReport", 0},
    {"button.copied", 0},
    {"button.copyReport.help", 0},
    {"button.rescan", 0},
    {"button.help", 0},
    {"scan.running", 0},
    {"scan.slow", 0},
    {"footer.title", 0},
    {"footer.noGuarantee", 0},
    {"footer.backup", 0},
    {"footer.diskUtility", 0},
    {"footer.readOnly", 0},
    {"menu.file", 0},
    {"menu.quit", 0},
    {"menu.edit", 0},
    {"menu.undo", 0},
    {"menu.redo", 0},
    {"menu.cut", 0},
    {"menu.copy", 0},
    {"menu.paste", 0},
    {"menu.selectAll", 0},
    {"menu.view", 0},
    {"menu.helpMenu", 0},
    {"menu.copyReport", 0},
    {"menu.rescan", 0},
    {"menu.help", 0},
    {"menu.feedback", 0},
    {"menu.checkUpdate", 0},
    {"menu.checkingUpdate", 0},
    {"update.upToDate.title", 1},
    {"update.upToDate.body", 1},
    {"update.available.title", 1},
    {"update.available.body", 2},
    {"update.unknown.title", 0},
    {"update.unknown.placeholder", 0},
    {"update.unknown.noAnswer", 0},
    {"update.unknown.offline", 0},
    {"update.unknown.nothingChanged", 0},
    {"update.button.open", 0},
    {"update.button.later", 0},
    {"update.button.ok", 0},
    {"feedback.window.title", 0},
    {"feedback.choose.title", 0},
    {"feedback.choose.lead", 0},
    {"feedback.choose.excluded", 0},
    {"feedback.method.mailApp", 0},
    {"feedback.method.mailApp.detail", 0},
    {"feedback.method.browser", 0},
    {"feedback.method.browser.detail", 0},
    {"feedback.browser.title", 0},
    {"feedback.browser.mailAppFailed", 0},
    {"feedback.browser.lead", 0},
    {"feedback.browser.copyReplaces", 0},
    {"feedback.chooseAgain", 0},
    {"feedback.close", 0},
    {"feedback.copied", 0},
    {"feedback.field.recipient", 0},
    {"feedback.field.subject", 0},
    {"feedback.field.body", 0},
    {"feedback.copy.recipient", 0},
    {"feedback.copy.subject", 0},
    {"feedback.copy.body", 0},
    {"feedback.subject", 1},
    {"feedback.body.writeHere", 0},
    {"feedback.body.what", 0},
    {"feedback.body.expected", 0},
    {"feedback.body.actual", 0},
    {"feedback.body.envHeader", 0},
    {"feedback.env.app", 0},
    {"feedback.env.build", 0},
    {"feedback.env.model", 0},
    {"feedback.env.disks", 0},
    {"feedback.body.excluded", 0},
    {"feedback.body.attach", 0},
    {"metric.written.perHistoryDay", 2},
    {"trend.rose", 5},
    {"trend.fell", 5},
    {"trend.same", 4},
    {"trend.point", 2},
    {"trend.step", 0},
    {"forecast.endurance", 1},
    {"forecast.soon", 0},
    {"forecast.weeks", 1},
    {"forecast.months", 1},
    {"forecast.years", 1},
    {"forecast.beyond", 1},
    {"label.separator", 0},
    {"label.colon", 0},
    {"feedback.env.system", 0},
    {"reason.smartUnsupported", 0},
    {"reason.smartOff", 0},
    {"reason.asleep", 0},
    {"reason.ataInvalid", 0},
    {"reason.usbRefused", 0},
    {"watch.summary.caution", 1},
    {"watch.summary.danger", 1},
    {"watch.action.open", 0},
    {"watch.out.notified", 1},
    {"watch.out.wouldNotify", 1},
    {"watch.out.nothingNew", 0},
    {"watch.out.nothingRead", 0},
    {"watch.error.noBus", 1},
    {"watch.error.noService", 1},
    {"watch.error.history", 1},
    {"watch.error.noHistoryLocation", 0},
    {"watch.error.notified", 1},
    {"watch.error.noRuntimeDir", 0},
    {"watch.error.lock", 2},
    {"watch.error.check", 1},
    {"watch.error.openWindow", 1},
    {"watch.error.activateWindow", 1},
    {"watch.error.switch", 1},
    {"menu.watchInBackground", 0},
    {"a11y.gauge.value", 1},
    {"a11y.gauge.marker", 1},
    {"a11y.gauge.pastEnd", 1},
    {"a11y.labelled", 2},
    {"a11y.sentences", 2},
    {"cli.usage", 0},
    {"cli.lead", 0},
    {"cli.option.report", 0},
    {"cli.option.json", 0},
    {"cli.option.prometheus", 0},
    {"cli.option.format", 0},
    {"cli.option.output", 0},
    {"cli.option.watch", 0},
    {"cli.option.once", 0},
    {"cli.option.help", 0},
    {"cli.option.version", 0},
    {"cli.hint.help", 0},
    {"cli.error.unknownOption", 1},
    {"cli.error.unexpectedArgument", 1},
    {"cli.error.missingValue", 2},
    {"cli.error.onlyWithWatch", 1},
    {"cli.error.formatConflict", 1},
    {"cli.error.formatMissing", 0},
    {"cli.error.formatUnknown", 1},
    {"cli.error.outputMissing", 0},
    {"cli.error.outputTwice", 0},
    {"cli.error.onlyWithReport", 1},
    {"cli.error.notAFileName", 1},
    {"cli.error.noDirectory", 1},
    {"cli.error.cannotWriteIn", 2},
    {"cli.error.isADirectory", 1},
    {"cli.error.cannotWrite", 2},
    {"cli.error.noModule", 1},
    {"cli.error.noDisplay", 0},
    {"watch.disk.name", 2},
    {"watch.change.worse", 0},
    {"watch.change.errors", 2},
    {"watch.change.ataErrors", 2},
    {"watch.summary.lost", 1},
    {"watch.lost.caution", 0},
    {"watch.lost.danger", 0},
    {"watch.error.notifiedUnreadable", 2},
    {"watch.error.notifiedDamaged", 2},
    {"watch.error.notifiedDamagedKept", 2},
    {"watch.error.notifiedLock", 2},
    {"watch.error.notifiedSave", 2},
    {"watch.error.checkTimeout", 1},
    {"watch.error.busClosed", 1},
    {"report.error.standardOutput", 1},
    {"report.error.directoryOwner", 1},
    {"cli.option.selfTest", 0},
    {"selfTest.cli.usage", 0},
    {"selfTest.cli.startedShort", 2},
    {"selfTest.cli.startedExtended", 2},
    {"selfTest.cli.stopped", 1},
    {"selfTest.cli.unsupported", 1},
    {"selfTest.cli.busy", 1},
    {"selfTest.cli.asleep", 1},
    {"selfTest.cli.notRunning", 1},
    {"selfTest.cli.failed", 2},
    {"selfTest.cli.noDisk", 1},
    {"selfTest.cli.notAllowed", 0},
    {"report.error.directoryWritable", 1},
    {"selfTest.title", 0},
    {"selfTest.about", 1},
    {"selfTest.minutes", 1},
    {"selfTest.hours", 1},
    {"selfTest.hoursMinutes", 2},
    {"selfTest.duration.unknown", 0},
    {"selfTest.lead", 2},
    {"selfTest.lead.noExtendedEstimate", 1},
    {"selfTest.button.short", 0},
    {"selfTest.button.extended", 0},
    {"selfTest.button.stop", 0},
    {"selfTest.running", 0},
    {"selfTest.running.short", 0},
    {"selfTest.running.extended", 0},
    {"selfTest.progress", 1},
    {"selfTest.progress.left", 2},
    {"selfTest.waiting", 0},
    {"selfTest.confirm.short", 1},
    {"selfTest.confirm.extended", 1},
    {"selfTest.confirm.body", 1},
    {"selfTest.confirm.body.noEstimate", 0},
    {"selfTest.confirm.start", 0},
    {"selfTest.confirm.cancel", 0},
    {"selfTest.a11y.progress", 1},
    {"selfTest.message.busy", 1},
    {"selfTest.message.notAllowed", 0},
    {"selfTest.message.stopNotAllowed", 0},
};

// The keys whose wording follows a count: they have plural forms in every catalog and are looked
// up with L10n::plural, never with L10n::text.
const std::set<std::string> kCounted = {
    "duration.hours",          "history.errors.up",      "metric.powerOn.value",
    "metric.selfTest.passed",  "metric.selfTest.failed", "metric.selfTest.failedAt",
    "metric.selfTest.aborted", "selfTest.minutes",       "selfTest.hours"};
// Plural forms per language, as each catalog's Plural-Forms header declares them.
const std::map<std::string, std::size_t> kPluralForms = {{"en", 2}, {"ja", 1}};

// Counts non-overlapping "%@" pairs by restarting the search two bytes past each hit. For example,
// "%@%@" is found at 0 and at 2, giving 2, and "%%@" is found once, at 1.
std::size_t placeholders(const std::string& text) {
    std::size_t n = 0;
    for (auto pos = text.find("%@"); pos != std::string::npos; pos = text.find("%@", pos + 2)) ++n;
    return n;
}

// Turns the table's keys into a set so they can be compared as a whole with the keys collected
// from a catalog; both sides are sorted, so EXPECT_EQ prints both sets on any mismatch.
std::set<std::string> tableKeys() {
    std::set<std::string> keys;
    for (const auto& [key, count] : kPlaceholders) keys.insert(key);
    return keys;
}

// The parameter is a language code, handed to poPath to locate that language's catalog.
class CatalogTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CatalogTest, HoldsExactlyTheKnownKeysWithTheirPlaceholders) {
    const auto catalog = readPoEntries(poPath(GetParam()));
    // Stops here when the catalog yields no entries, so the failure points at the file rather than
    // listing every table key as missing.
    ASSERT_FALSE(catalog.empty());
    std::set<std::string> keys;
    for (const auto& [key, entry] : catalog) keys.insert(key);
    // Set equality fails both for a catalog key the table lacks and for a table key the catalog
    // lacks.
    EXPECT_EQ(keys, tableKeys());
    for (const auto& [key, entry] : catalog) {
        // ASSERT ends the whole test at the first key with no forms, because the loops below would
        // have nothing to check for it.
        ASSERT_FALSE(entry.forms.empty()) << key;
        const auto expected = kPlaceholders.find(key);
        // Every plural form is checked on its own, so each form must hold the full count. For
        // example, metric.powerOn.value needs two "%@" in each of English's two forms.
        for (const auto& text : entry.forms) {
            EXPECT_FALSE(text.empty()) << key;
            // A key missing from the table was already reported by the set comparison, so only its
            // non-empty check runs.
            if (expected == kPlaceholders.end()) continue;
            EXPECT_EQ(placeholders(text), static_cast<std::size_t>(expected->second)) << key;
        }
    }
}

TEST_P(CatalogTest, CountedKeysHaveTheirLanguagesPluralForms) {
    const auto catalog = readPoEntries(poPath(GetParam()));
    // at() throws for a language with no entry here, so a newly instantiated language also needs a
    // line in kPluralForms.
    const std::size_t forms = kPluralForms.at(GetParam());
    std::ifstream in(poPath(GetParam()));
    std::stringstream all;
    all << in.rdbuf();
    // Looks for the literal header text, such as "Plural-Forms: nplurals=2;" for English, so the
    // catalog's declaration must match the count this file expects.
    EXPECT_NE(all.str().find("Plural-Forms: nplurals=" + std::to_string(forms) + ";"),
              std::string::npos);
    for (const auto& [key, entry] : catalog) {
        // For a counted key the plural id must equal the key, and there must be exactly as many
        // forms as the language declares: two for English, one for Japanese.
        if (kCounted.count(key)) {
            // The key stands for both forms, so a missing catalog still shows the key.
            EXPECT_EQ(entry.plural, key) << key;
            EXPECT_EQ(entry.forms.size(), forms) << key;
        } else {
            // Any other key must have no plural id and a single form, so plural forms cannot be
            // added to a key that is not in kCounted.
            EXPECT_TRUE(entry.plural.empty()) << key << " has plural forms but is not counted";
            EXPECT_EQ(entry.forms.size(), 1u) << key;
        }
    }
}

TEST_P(CatalogTest, UsesNoOtherPlaceholderForm) {
    // Only "%@" is filled in; "%s" or "%1$@" would reach the user as written.
    const std::regex foreign("%[0-9$]*[A-Za-z]");
    // readPo gives plain key-to-text pairs, so this check sees each entry's text as readPo returns
    // it.
    for (const auto& [key, text] : readPo(poPath(GetParam()))) {
        // "%@" is removed first so that our own placeholder never reaches the search. For example,
        // "%@ of %s" becomes " of %s", where "%s" matches. A lone "50% " has no letter after the
        // percent sign and passes.
        const auto stripped = std::regex_replace(text, std::regex("%@"), "");
        EXPECT_FALSE(std::regex_search(stripped, foreign)) << key << ": " << text;
    }
}

TEST_P(CatalogTest, SpeaksOfThisSystemNotAnother) {
    for (const auto& [key, text] : readPo(poPath(GetParam()))) {
        // These are case-sensitive substring searches over texts only, so keys such as
        // next.builtIn.consultApple are allowed. The trailing space in "Mac " keeps words like
        // "Machine" from matching.
        for (const char* word : {"macOS", "Mac ", "Time Machine", "Apple", "Disk Utility", "Finder",
                                 "System Settings"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << key << ": " << text;
        }
    }
}

TEST_P(CatalogTest, DeclaresItsLanguageAndUtf8) {
    std::ifstream in(poPath(GetParam()));
    std::stringstream all;
    all << in.rdbuf();
    // The "\\n" in the C++ literal is the backslash and n that the PO header writes, so this
    // matches a header line such as "Language: ja\n" inside its quotes.
    EXPECT_NE(all.str().find("\"Language: " + GetParam() + "\\n\""), std::string::npos);
    EXPECT_NE(all.str().find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, CatalogTest, ::testing::Values("en", "ja"));

TEST(Catalog, AppNameIsTheSameInEveryLanguage) {
    // at() throws if app.name is missing, so the test errors rather than fails in that case.
    EXPECT_EQ(readPo(poPath("en")).at("app.name"), "Quenwick");
    EXPECT_EQ(readPo(poPath("ja")).at("app.name"), "Quenwick");
}

TEST(Catalog, JapaneseIsTranslatedNotCopied) {
    const auto en = readPo(poPath("en"));
    const auto ja = readPo(poPath("ja"));
    // Sentences must differ; short labels such as "USB" or "OK" may legitimately agree.
    for (const auto& [key, text] : en) {
        // The limit counts UTF-8 bytes of the English text. For example, "Quit" at 4 bytes is
        // skipped. ja.at throws when Japanese lacks the key, though the parameterized key test
        // catches that case first.
        if (text.size() > 24) {
            EXPECT_NE(ja.at(key), text) << key;
        }
    }
}

// String literals in the sources that are localisation keys: the argument of L10n::text, and
// any literal shaped like a key of one of our families, since callers also keep keys in tables
// and pass them on later.
std::set<std::string> keysUsedIn(const std::filesystem::path& root) {
    // Captures the first string-literal argument of L10n::text as long as it holds no quote or
    // backslash. A key held in a variable is not seen by this pattern.
    static const std::regex lookup(R"re(L10n::text\s*\(\s*"([^"\\]+)")re");
    // Captures any literal that starts with one of the listed families and is followed by one or
    // more dotted segments, each starting with a lowercase letter. Keys of families not listed,
    // such as watch, cli or selfTest, are found only when passed directly to L10n::text.
    static const std::regex literal(
        R"re("((?:app|disk|connection|verdict|summary|reason|usb|finding|history|metric|duration|next|label|list|subtitle|update|menu|feedback|button|footer|scan|volume)(?:\.[a-z][A-Za-z0-9]*)+)")re");
    // File names share the dotted form ("history.json"); they are not keys.
    static const std::regex fileName(
        R"(\.(json|txt|po|mo|desktop|svg|png|xml|html|md|cpp|h|ini|ids|log|tmp|policy|lock)$)");
    // A set, so a key matched by both patterns, or used in many files, is counted once.
    std::set<std::string> keys;
    // The iterator throws if the directory is missing, which makes the test error out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension().string();
        // Besides C++ sources, ".in" templates are scanned too. Any other file type is ignored
        // even when it holds keys.
        if (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp" && ext != ".in") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const auto source = buffer.str();
        // Both patterns run over the whole file text, so a literal split across a line break is
        // still matched as long as it holds no quote.
        for (const auto* pattern : {&lookup, &literal}) {
            for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end;
                 ++it) {
                const auto key = (*it)[1].str();
                // Drops captures that end in a file extension. For example, "history.json" matches
                // the history family but is dropped, while "metric.wear.help" is kept.
                if (!std::regex_search(key, fileName)) keys.insert(key);
            }
        }
    }
    return keys;
}

// The keys the sources look up through a call of `function` ("L10n::plural").
std::set<std::string> keysLookedUpWith(const std::string& function) {
    // `function` is pasted into the pattern unescaped. "L10n::plural" and "L10n::text" hold no
    // regex metacharacters, so they match literally.
    const std::regex call(function + R"re(\s*\(\s*"([^"\\]+)")re");
    std::set<std::string> keys;
    // Only src is searched and only ".cpp" and ".h" files are read, a narrower set than keysUsedIn
    // scans.
    const auto root = std::filesystem::path(QUENWICK_SOURCE_DIR) / "src";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const auto source = buffer.str();
        // Each match contributes its first literal argument. A key passed through a variable is
        // not collected.
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
            keys.insert((*it)[1].str());
    }
    return keys;
}

TEST(Catalog, CountedKeysAreLookedUpByTheirCount) {
    // Equality means every counted key appears literally in some L10n::plural call, and no other
    // key does.
    EXPECT_EQ(keysLookedUpWith("L10n::plural"), kCounted);
    // A counted key passed to L10n::text would show its singular text whatever the count, so any
    // such call is reported.
    for (const auto& key : keysLookedUpWith("L10n::text")) {
        EXPECT_FALSE(kCounted.count(key)) << key << " is counted but looked up without its count";
    }
}

TEST(Catalog, EnglishSingularAndPluralDiffer) {
    for (const auto& key : kCounted) {
        // The English catalog is re-read for each key, and at() throws if a counted key is missing
        // from it.
        const auto entry = readPoEntries(poPath("en")).at(key);
        ASSERT_EQ(entry.forms.size(), 2u) << key;
        EXPECT_NE(entry.forms[0], entry.forms[1]) << key;
    }
}

TEST(Catalog, EveryKeyTheCodeUsesExistsInEveryLanguage) {
    // Collects every literal key the code can look up, in order to check each one against both
    // catalogs.
    const auto used = keysUsedIn(std::filesystem::path(QUENWICK_SOURCE_DIR) / "src");
    // The scan must see the presentation's keys, or it is not looking at the code at all.
    for (const char* key : {"metric.wear.help", "reason.needsAdmin", "duration.hours",
                            "history.spare.down", "list.separator"}) {
        // These known keys must be found. An empty or wrong scan would otherwise pass the check
        // below trivially.
        EXPECT_TRUE(used.count(key)) << key;
    }
    for (const char* language : {"en", "ja"}) {
        const auto catalog = readPo(poPath(language));
        // A used key missing from either catalog is reported with the language, so English and
        // Japanese are checked separately.
        for (const auto& key : used) EXPECT_TRUE(catalog.count(key)) << language << ": " << key;
    }
}

}  // namespace
}  // namespace quenwick
