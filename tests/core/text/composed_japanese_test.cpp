// Japanese sentences as the user reads them: every message of the Japanese catalog with its
// placeholders filled in. A gap or a missing space often appears only there: "%@ に" reads right
// with "内蔵 SSD" and wrong with "内蔵ディスク", "は%@" wrong with "2 週間以内に". So each
// placeholder is filled with what its callers may pass: a Japanese word and a number, a Latin
// name, or the phrases the catalog itself puts there.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "japanese_script.h"
#include "po_reader.h"

namespace quenwick {
namespace {

using testing::decode;
using testing::isFullWidthPunctuation;
using testing::isJapaneseScript;
using testing::isLatinOrDigit;

// What the code puts in each "%@" of a key, one letter per placeholder in order:
//   n  a number or a measure the formatters write: a count, a percentage, a byte size, a version,
//      an error code, an attribute number
//   a  anything: a disk's or an adapter's name (Japanese for built-in disks, the model otherwise),
//      a system error message, a path, a duration, a notification's own text
//   j  a Japanese word of the catalog: a metric tile's title
//   d  a date as ICU writes it in Japanese
//   t  a date and time as ICU writes it in Japanese
//   p  a phrase of the catalog, composed in turn (kPhrases names which)
const std::map<std::string, std::string> kFills = {
    {"duration.minutes", "n"},
    {"duration.hours", "n"},
    {"reason.notSupported", "a"},
    {"reason.failed", "n"},
    {"usb.enclosure", "a"},
    {"usb.hub", "a"},
    {"finding.wearHigh", "n"},
    {"finding.wearPast", "n"},
    {"finding.mediaErrors", "n"},
    {"finding.mediaErrorsIncreasing", "n"},
    {"history.since", "t"},
    {"history.wear.up", "n"},
    {"history.written.up", "n"},
    {"history.errors.up", "n"},
    {"history.spare.down", "n"},
    {"metric.spare.value", "nn"},
    {"metric.times", "n"},
    {"metric.temperature.value", "n"},
    {"metric.written.perDay", "n"},
    {"metric.powerOn.value", "an"},
    {"metric.selfTest.passed", "jn"},
    {"metric.selfTest.failed", "jn"},
    {"metric.selfTest.failedAt", "jnn"},
    {"metric.selfTest.aborted", "jn"},
    {"history.selfTest.passed", "jd"},
    {"history.selfTest.failed", "jd"},
    {"history.selfTest.failedAt", "jdn"},
    {"history.selfTest.aborted", "jd"},
    {"watch.summary.selfTestPassed", "a"},
    {"watch.summary.selfTestFailed", "a"},
    {"watch.summary.selfTestAborted", "a"},
    {"finding.ata.attributeFailing", "n"},
    {"finding.ata.manyBadSectors", "n"},
    {"finding.ata.reallocated", "n"},
    {"finding.ata.reportedUncorrectable", "n"},
    {"finding.ata.pending", "n"},
    {"finding.ata.offlineUncorrectable", "n"},
    {"finding.ata.attributeFailedInPast", "n"},
    {"finding.ata.badSectorsIncreasing", "n"},
    {"finding.ata.connectionErrorsIncreasing", "n"},
    {"metric.ata.sectors", "n"},
    {"metric.ata.powerOn.about", "n"},
    {"history.ata.sectors.up", "n"},
    {"history.ata.connection.up", "n"},
    {"update.upToDate.title", "n"},
    {"update.upToDate.body", "n"},
    {"update.available.title", "n"},
    {"update.available.body", "nn"},
    {"feedback.subject", "n"},
    {"metric.written.perHistoryDay", "dn"},
    {"trend.rose", "jnndd"},
    {"trend.fell", "jnndd"},
    {"trend.same", "jndd"},
    {"trend.point", "dn"},
    {"forecast.endurance", "p"},
    {"forecast.weeks", "n"},
    {"forecast.months", "n"},
    {"forecast.years", "n"},
    {"forecast.beyond", "n"},
    {"watch.summary.caution", "a"},
    {"watch.summary.danger", "a"},
    {"watch.out.notified", "a"},
    {"watch.out.wouldNotify", "a"},
    {"watch.error.noBus", "a"},
    {"watch.error.noService", "a"},
    {"watch.error.history", "a"},
    {"watch.error.notified", "a"},
    {"watch.error.lock", "aa"},
    {"watch.error.check", "a"},
    {"watch.error.openWindow", "a"},
    {"watch.error.activateWindow", "a"},
    {"watch.error.switch", "a"},
    {"cli.error.unknownOption", "a"},
    {"cli.error.unexpectedArgument", "a"},
    {"cli.error.missingValue", "aa"},
    {"cli.error.onlyWithWatch", "a"},
    {"cli.error.formatConflict", "a"},
    {"cli.error.formatUnknown", "a"},
    {"cli.error.onlyWithReport", "a"},
    {"cli.error.notAFileName", "a"},
    {"cli.error.noDirectory", "a"},
    {"cli.error.cannotWriteIn", "aa"},
    {"cli.error.isADirectory", "a"},
    {"cli.error.cannotWrite", "aa"},
    {"cli.error.noModule", "a"},
    {"watch.disk.name", "aa"},
    {"watch.change.errors", "nn"},
    {"watch.change.ataErrors", "nn"},
    {"watch.summary.lost", "a"},
    {"watch.error.notifiedUnreadable", "aa"},
    {"watch.error.notifiedDamaged", "aa"},
    {"watch.error.notifiedDamagedKept", "aa"},
    {"watch.error.notifiedLock", "aa"},
    {"watch.error.notifiedSave", "aa"},
    {"watch.error.checkTimeout", "p"},
    {"watch.error.busClosed", "a"},
    {"report.error.standardOutput", "a"},
    {"report.error.directoryOwner", "a"},
    {"selfTest.cli.startedShort", "an"},
    {"selfTest.cli.startedExtended", "an"},
    {"selfTest.cli.stopped", "a"},
    {"selfTest.cli.unsupported", "a"},
    {"selfTest.cli.busy", "a"},
    {"selfTest.cli.asleep", "a"},
    {"selfTest.cli.notRunning", "a"},
    {"selfTest.cli.failed", "an"},
    {"selfTest.cli.noDisk", "a"},
    {"report.error.directoryWritable", "a"},
    {"finding.ata.selfTestFailed.short", "n"},
    {"finding.ata.selfTestFailed.extended", "n"},
    {"finding.ata.selfTestFailed.conveyance", "n"},
    {"finding.ata.selfTestFailed.selective", "n"},
    {"finding.ata.selfTestFailed.other", "n"},
    {"finding.ata.oldAgeAttributeFailing", "n"},
    {"a11y.gauge.value", "n"},
    {"a11y.gauge.marker", "n"},
    {"a11y.gauge.pastEnd", "n"},
    {"a11y.labelled", "aa"},
    {"a11y.sentences", "aa"},
    {"selfTest.about", "p"},
    {"selfTest.minutes", "n"},
    {"selfTest.hours", "n"},
    {"selfTest.hoursMinutes", "pp"},
    {"selfTest.lead", "pp"},
    {"selfTest.lead.noExtendedEstimate", "p"},
    {"selfTest.progress", "n"},
    {"selfTest.progress.left", "np"},
    {"selfTest.confirm.short", "a"},
    {"selfTest.confirm.extended", "a"},
    {"selfTest.confirm.body", "p"},
    {"selfTest.a11y.progress", "a"},
    {"selfTest.message.busy", "a"},
};

// The catalog's phrases that fill a `p` placeholder.
const std::map<std::string, std::vector<std::string>> kPhrases = {
    {"forecast.endurance",
     {"forecast.soon", "forecast.weeks", "forecast.months", "forecast.years", "forecast.beyond"}},
    {"watch.error.checkTimeout", {"duration.minutes", "duration.hours"}},
    {"selfTest.about", {"selfTest.minutes", "selfTest.hours", "selfTest.hoursMinutes"}},
    {"selfTest.hoursMinutes", {"selfTest.hours", "selfTest.minutes"}},
    {"selfTest.lead", {"selfTest.about", "selfTest.duration.unknown"}},
    {"selfTest.lead.noExtendedEstimate", {"selfTest.about", "selfTest.duration.unknown"}},
    {"selfTest.progress.left", {"selfTest.about"}},
    {"selfTest.confirm.body", {"selfTest.about"}},
};

// Samples of each kind. A Japanese word and a number for everything a caller may pass as text;
// ICU's own Japanese dates keep no spaces inside ("2026年12月3日"), and that is their business,
// so the inside of a sample is never checked, only where it meets the message.
const std::map<char, std::vector<std::string>> kSamples = {
    {'n', {"8", "1,234", "3.5 TB"}},
    {'a', {"内蔵ディスク", "12", "Samsung SSD 980", "内蔵 SSD"}},
    {'j', {"消耗度", "置き換え済みセクター"}},
    {'d', {"12月3日", "2026年12月3日"}},
    {'t', {"2026年12月3日 9:30"}},
};

// A composed text, each character knowing where it came from: -1 for the message's own text,
// otherwise the number of the filled-in sample it belongs to.
struct Composed {
    std::u32string text;
    std::vector<int> origin;
};

std::size_t placeholderCount(const std::string& text) {
    std::size_t n = 0;
    for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2)) ++n;
    return n;
}

// The message as L10n::substitute fills it: each argument in place of the next "%@".
std::string filled(std::string message, const std::vector<std::string>& args) {
    std::size_t from = 0;
    for (const auto& arg : args) {
        const auto at = message.find("%@", from);
        if (at == std::string::npos) break;
        message.replace(at, 2, arg);
        from = at + arg.size();
    }
    return message;
}

Composed compose(const std::string& message, const std::vector<std::string>& args) {
    Composed out;
    std::size_t from = 0, next = 0;
    const auto append = [&](const std::string& part, int origin) {
        for (const char32_t c : decode(part)) {
            out.text.push_back(c);
            out.origin.push_back(origin);
        }
    };
    for (auto at = message.find("%@"); at != std::string::npos; at = message.find("%@", from)) {
        append(message.substr(from, at - from), -1);
        if (next < args.size()) append(args[next], static_cast<int>(next));
        ++next;
        from = at + 2;
    }
    append(message.substr(from), -1);
    return out;
}

// Every way the callers may fill `key`'s message; empty when the table does not say.
std::vector<std::vector<std::string>> fillings(const std::string& key,
                                               const std::map<std::string, std::string>& catalog);

std::vector<std::string> samplesOf(char kind, const std::string& key,
                                   const std::map<std::string, std::string>& catalog) {
    if (kind != 'p') {
        const auto it = kSamples.find(kind);
        return it == kSamples.end() ? std::vector<std::string>{} : it->second;
    }
    std::vector<std::string> phrases;
    const auto it = kPhrases.find(key);
    if (it == kPhrases.end()) return phrases;
    for (const auto& phraseKey : it->second) {
        const auto& text = catalog.at(phraseKey);
        if (placeholderCount(text) == 0) {
            phrases.push_back(text);
            continue;
        }
        for (const auto& args : fillings(phraseKey, catalog)) phrases.push_back(filled(text, args));
    }
    return phrases;
}

std::vector<std::vector<std::string>> fillings(const std::string& key,
                                               const std::map<std::string, std::string>& catalog) {
    const auto it = kFills.find(key);
    if (it == kFills.end()) return {};
    std::vector<std::vector<std::string>> all{{}};
    for (const char kind : it->second) {
        std::vector<std::vector<std::string>> longer;
        for (const auto& sample : samplesOf(kind, key, catalog)) {
            for (auto args : all) {
                args.push_back(sample);
                longer.push_back(std::move(args));
            }
        }
        all = std::move(longer);
    }
    return all;
}

// What is wrong with the spacing or the punctuation of a composed text, one line per fault; the
// inside of a filled-in sample is left alone.
std::vector<std::string> faults(const Composed& composed) {
    const auto& s = composed.text;
    std::vector<std::string> found;
    // A fault between characters `from` and `to` (inclusive) counts unless it lies wholly inside
    // one sample.
    const auto report = [&](std::size_t from, std::size_t to, const char* what) {
        bool withinOneSample = composed.origin[from] >= 0;
        for (auto i = from; i <= to; ++i)
            withinOneSample &= composed.origin[i] == composed.origin[from];
        if (!withinOneSample)
            found.push_back(std::string(what) + " at character " + std::to_string(from));
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (composed.origin[i] < 0 && (c == '(' || c == ')' || c == ':')) {
            report(i, i, "a half-width bracket or colon");
        }
        if (i == 0) continue;
        const char32_t before = s[i - 1];
        if ((isJapaneseScript(before) && isLatinOrDigit(c)) ||
            (isLatinOrDigit(before) && isJapaneseScript(c))) {
            report(i - 1, i, "no space between Japanese and Latin or digits");
        }
        if (c == ' ' && before == ' ') report(i - 1, i, "two spaces");
        if (c == ' ' && isFullWidthPunctuation(before)) {
            report(i - 1, i, "a space after full-width punctuation");
        }
        if (before == ' ' && isFullWidthPunctuation(c)) {
            report(i - 1, i, "a space before full-width punctuation");
        }
        if (c == ' ' && i + 1 < s.size() && isJapaneseScript(before) &&
            isJapaneseScript(s[i + 1])) {
            report(i - 1, i + 1, "a space between two Japanese characters");
        }
    }
    return found;
}

TEST(ComposedJapanese, FaultsAreFoundWhereMessageAndSampleMeet) {
    const struct {
        std::string message;
        std::vector<std::string> args;
        bool clean;
    } cases[] = {
        {"%@ に注意が必要です", {"内蔵 SSD"}, true},
        {"%@ に注意が必要です", {"内蔵ディスク"}, false},  // 内蔵ディスク に
        {"%@：注意が必要です", {"内蔵ディスク"}, true},
        {"このディスクは%@、", {"2 週間以内に"}, false},  // は2
        {"データエラーが %@ 件増えました。", {"1,234"}, true},
        {"データエラーが%@件増えました。", {"8"}, false},
        {"%@の確認と比べて：", {"2026年12月3日 9:30"}, false},  // 30の
        {"%@以降は 1 日あたり約 %@ です。", {"2026年12月3日", "3.5 TB"}, true},
        {"保存できませんでした (%@)。", {"Permission denied"}, false},
        {"通知しました: %@", {"内蔵 SSD"}, false},
        {"通知しました：%@", {"内蔵 SSD"}, true},
        {"（%@ ）", {"8"}, false},
        {"%@  件", {"8"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(faults(compose(c.message, c.args)).empty(), c.clean) << filled(c.message, c.args);
    }
}

TEST(ComposedJapanese, EveryPlaceholderSaysWhatFillsIt) {
    const auto catalog = testing::readPo(testing::poPath("ja"));
    for (const auto& [key, text] : catalog) {
        const std::size_t count = placeholderCount(text);
        const auto it = kFills.find(key);
        if (count == 0) {
            EXPECT_TRUE(it == kFills.end()) << key << " has no placeholder to fill";
            continue;
        }
        ASSERT_TRUE(it != kFills.end())
            << key << ": say in kFills what the code puts in its " << count << " placeholder(s)";
        EXPECT_EQ(it->second.size(), count) << key;
        for (const char kind : it->second) {
            EXPECT_TRUE(kind == 'p' ? kPhrases.count(key) == 1 : kSamples.count(kind) == 1)
                << key << ": unknown kind " << kind;
        }
    }
}

TEST(ComposedJapanese, EveryFilledMessageIsSpacedAndPunctuatedAsJapanese) {
    const auto catalog = testing::readPo(testing::poPath("ja"));
    std::size_t checked = 0;
    for (const auto& [key, text] : catalog) {
        auto all = fillings(key, catalog);
        if (placeholderCount(text) == 0) all = {{}};
        for (const auto& args : all) {
            const Composed composed = compose(text, args);
            ++checked;
            for (const auto& fault : faults(composed)) {
                ADD_FAILURE() << key << ": " << fault << ": " << filled(text, args);
            }
        }
    }
    // Every message at least once, and the filled ones in every combination of their samples.
    EXPECT_GT(checked, catalog.size());
}

}  // namespace
}  // namespace quenwick
