/*
 * Builds the words of desktop notices about disks: a name for each disk that no other disk shares,
 * a notice for a caution or danger verdict, one for a self-test that has ended, and one for a disk
 * that can no longer be read. noticeNames names the disks in up to three passes, and each pass
 * renames only the disks whose earlier name another disk also had. noticeFor and selfTestNoticeFor
 * both use selfTestNews and add the first of NextSteps::steps when there is one. Every body is its
 * lines joined by line breaks, with words from L10n and numbers formatted for the caller's locale.
 */
#include "watch/notice.h"

#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

namespace {

// The separator goes only between parts that follow some text: {"a","b"} gives "a · b", an empty
// vector gives "", and {"", "b"} gives "b" with no separator in front.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The short name with the given details in brackets.
std::string named(const DiskInfo& disk, std::vector<std::string> details) {
    // The title and the joined details are the two arguments of the "watch.disk.name" template.
    return L10n::text("watch.disk.name", {Presentation::title(disk),
                                          joined(details, L10n::text("subtitle.separator"))});
}

// A size of 0 is left out, so the connection is always the last part and the list is never empty.
std::vector<std::string> sizeAndConnection(const DiskInfo& disk, const std::string& locale) {
    std::vector<std::string> parts;
    if (disk.sizeBytes > 0)
        parts.push_back(Presentation::bytes(static_cast<double>(disk.sizeBytes), locale));
    parts.push_back(Presentation::connection(disk.connection));
    return parts;
}

// Names every disk with `nameOf` and gives back those that read like another disk's.
template <typename NameOf>
std::vector<const DiskInfo*> nameAll(const std::vector<const DiskInfo*>& disks,
                                     std::map<std::string, std::string>& names, NameOf nameOf) {
    std::map<std::string, int> uses;
    // Each disk's name is stored under its bsdName, replacing the name an earlier pass gave it,
    // and each name's uses are counted.
    for (const DiskInfo* disk : disks) ++uses[names[disk->bsdName] = nameOf(*disk)];
    std::vector<const DiskInfo*> alike;
    for (const DiskInfo* disk : disks)
        if (uses[names[disk->bsdName]] > 1) alike.push_back(disk);
    return alike;
}

bool isAta(const DiskInfo& disk) {
    // Chooses the wording of the error-count line in noticeFor.
    return disk.outcome.ataReading() != nullptr;
}

std::string count(std::uint64_t value, const std::string& locale) {
    return Presentation::number(static_cast<double>(value), locale);
}

}  // namespace

std::map<std::string, std::string> noticeNames(const std::vector<DiskInfo>& disks,
                                               const std::string& locale) {
    std::map<std::string, std::string> names;
    std::vector<const DiskInfo*> alike;
    // At first every disk is a candidate, so every disk gets a first-pass name.
    for (const auto& disk : disks) alike.push_back(&disk);
    alike = nameAll(alike, names,
                    [&](const DiskInfo& d) { return named(d, sizeAndConnection(d, locale)); });
    // Only the disks that still collide are renamed, with their volume names in front of the size
    // and connection; the others keep their first-pass names.
    alike = nameAll(alike, names, [&](const DiskInfo& d) {
        std::vector<std::string> parts;
        if (!d.volumeNames.empty())
            parts.push_back(joined(d.volumeNames, L10n::text("list.separator")));
        for (auto& part : sizeAndConnection(d, locale)) parts.push_back(std::move(part));
        return named(d, std::move(parts));
    });
    // Twins without volume names (two new disks of one model): the kernel's name tells them apart.
    nameAll(alike, names, [&](const DiskInfo& d) {
        auto parts = sizeAndConnection(d, locale);
        parts.push_back(d.bsdName);
        return named(d, std::move(parts));
    });
    // The third pass's collisions are not used: disks that still read alike keep their device-name
    // form.
    return names;
}

Notice noticeFor(const DiskInfo& disk, const Assessment& assessment, const std::string& locale,
                 const std::string& name, const std::optional<DiskState>& last,
                 const DiskState& now) {
    Notice notice;
    // Only danger is critical; any other verdict gets the caution wording.
    notice.critical = assessment.verdict == Verdict::danger;
    notice.summary =
        L10n::text(notice.critical ? "watch.summary.danger" : "watch.summary.caution", {name});
    std::vector<std::string> lines;
    // The judge orders findings by weight: the first one is what the user most needs to know.
    lines.push_back(assessment.findings.empty()
                        ? Presentation::verdictSummary(assessment.verdict)
                        : Presentation::finding(assessment.findings.front(), locale));
    // Only a step from caution to danger is told; with no `last`, or a last verdict of healthy, no
    // line is added.
    if (last && last->verdict == Verdict::caution && now.verdict == Verdict::danger)
        lines.push_back(L10n::text("watch.change.worse"));
    // Only a rise is told: errors going from 3 to 5 give a line with both counts formatted for the
    // locale, and a drop or an unchanged count adds nothing.
    if (last && now.errors > last->errors) {
        lines.push_back(L10n::text(isAta(disk) ? "watch.change.ataErrors" : "watch.change.errors",
                                   {count(last->errors, locale), count(now.errors, locale)}));
    }
    // A test that ended since the last check is told here rather than in a notice of its own.
    if (const SelfTestNews* news = selfTestNews(disk))
        lines.push_back(Presentation::selfTestChange(news->result, news->seen, locale));
    // What to do first, in the words the window and the report use.
    const auto steps = NextSteps::steps(disk);
    if (!steps.empty()) lines.push_back(steps.front().text());
    // The lines come in this order: the finding, the step to danger, the error rise, the ended
    // self-test, then the first step.
    notice.body = joined(lines, "\n");
    return notice;
}

const SelfTestNews* selfTestNews(const DiskInfo& disk) {
    // Null when the disk has no history or the history gives no comparison.
    const HistoryComparison* c = disk.history ? disk.history->comparison() : nullptr;
    // The pointer points into the comparison that comparison() returned; null when that comparison
    // holds no self-test.
    return c != nullptr && c->selfTest ? &*c->selfTest : nullptr;
}

Notice selfTestNoticeFor(const DiskInfo& disk, const SelfTestNews& news, const std::string& locale,
                         const std::string& name) {
    Notice notice;
    // Any outcome other than aborted or failed uses the passed wording.
    const char* summary = "watch.summary.selfTestPassed";
    if (news.result.outcome == SelfTestOutcome::aborted) summary = "watch.summary.selfTestAborted";
    notice.critical = news.result.outcome == SelfTestOutcome::failed;
    // A failure overrides the other wordings and is the only critical case.
    if (notice.critical) summary = "watch.summary.selfTestFailed";
    notice.summary = L10n::text(summary, {name});
    std::vector<std::string> lines = {Presentation::selfTestChange(news.result, news.seen, locale)};
    // The first step to take is added only for a failure; a pass or an interrupted test stays at
    // one line.
    if (notice.critical) {
        const auto steps = NextSteps::steps(disk);
        if (!steps.empty()) lines.push_back(steps.front().text());
    }
    notice.body = joined(lines, "\n");
    return notice;
}

Notice lostNoticeFor(const std::string& name, const UnreadableReason& reason,
                     const DiskState& last) {
    Notice notice;
    // Critical only when the disk was last in danger; caution gives the calm wording.
    notice.critical = last.verdict == Verdict::danger;
    notice.summary = L10n::text("watch.summary.lost", {name});
    notice.body = Presentation::reason(reason) + "\n" +
                  L10n::text(notice.critical ? "watch.lost.danger" : "watch.lost.caution");
    return notice;
}

}  // namespace quenwick::Watch
