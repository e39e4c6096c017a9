// What changed since the reading an earlier launch recorded.
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Presentation {

std::vector<std::string> history(const HistoryStatus& status, const std::string& locale) {
    return history(status, locale, {});
}

std::vector<std::string> history(const HistoryStatus& status, const std::string& locale,
                                 const std::string& timeZone) {
    const auto* c = status.comparison();
    if (status.kind() == HistoryStatus::Kind::firstTime) return {L10n::text("history.firstTime")};
    if (c == nullptr) return {L10n::text("history.notComparable")};

    std::vector<std::string> lines;
    lines.push_back(L10n::text("history.since", {dateTime(c->previousDate, locale, timeZone)}));
    if (c->ata) {
        // An ATA disk keeps no count of data written or reserve space; its news is its error
        // counters, and wear only where the disk reports it at all.
        if (c->wearDelta > 0)
            lines.push_back(L10n::text("history.wear.up",
                                       {number(static_cast<double>(c->wearDelta), locale) + "%"}));
        lines.push_back(
            c->ata->badSectorsAdded > 0
                ? L10n::text("history.ata.sectors.up",
                             {number(static_cast<double>(c->ata->badSectorsAdded), locale)})
                : L10n::text("history.ata.sectors.same"));
        if (c->ata->connectionErrorsAdded > 0)
            lines.push_back(
                L10n::text("history.ata.connection.up",
                           {number(static_cast<double>(c->ata->connectionErrorsAdded), locale)}));
        if (c->selfTest)
            lines.push_back(
                selfTestChange(c->selfTest->result, c->selfTest->seen, locale, timeZone));
        return lines;
    }
    lines.push_back(c->wearDelta > 0
                        ? L10n::text("history.wear.up",
                                     {number(static_cast<double>(c->wearDelta), locale) + "%"})
                        : L10n::text("history.wear.same"));
    // Below one decimal megabyte the change would read "0 MB" at best: call it unchanged.
    lines.push_back(c->writtenDeltaBytes >= 1'000'000
                        ? L10n::text("history.written.up", {bytes(c->writtenDeltaBytes, locale)})
                        : L10n::text("history.written.same"));
    lines.push_back(c->mediaErrorsDelta > 0
                        ? L10n::plural("history.errors.up", shownCount(c->mediaErrorsDelta),
                                       {number(c->mediaErrorsDelta, locale)})
                        : L10n::text("history.errors.same"));
    // More spare capacity is not news worth a line; less is.
    if (c->spareDelta < 0) {
        // Negated as a double: the 64-bit negation of the smallest value would overflow.
        lines.push_back(L10n::text("history.spare.down",
                                   {number(-static_cast<double>(c->spareDelta), locale) + "%"}));
    }
    if (c->selfTest)
        lines.push_back(selfTestChange(c->selfTest->result, c->selfTest->seen, locale, timeZone));
    return lines;
}

}  // namespace quenwick::Presentation
