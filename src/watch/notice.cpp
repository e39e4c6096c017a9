#include "watch/notice.h"

#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

Notice noticeFor(const DiskInfo& disk, const Assessment& assessment, const std::string& locale) {
    Notice notice;
    notice.critical = assessment.verdict == Verdict::danger;
    notice.summary = L10n::text(notice.critical ? "watch.summary.danger" : "watch.summary.caution",
                                {Presentation::title(disk)});
    const std::string meaning = Presentation::verdictSummary(assessment.verdict);
    // The judge orders findings by weight: the first one is what the user most needs to know.
    notice.body = assessment.findings.empty()
                      ? meaning
                      : Presentation::finding(assessment.findings.front(), locale) + "\n" + meaning;
    return notice;
}

}  // namespace quenwick::Watch
