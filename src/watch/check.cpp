#include "watch/check.h"

#include <algorithm>
#include <array>
#include <random>
#include <utility>

#include "core/health/health_judge.h"
#include "core/history/history.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

namespace {

// Compared with a reading an earlier check recorded, and nothing about the disk got worse since:
// no new errors, no more wear, no less spare.
bool unchangedSinceLastCheck(const DiskInfo& disk) {
    const HistoryComparison* c = disk.history ? disk.history->comparison() : nullptr;
    if (c == nullptr) return false;
    if (c->mediaErrorsDelta > 0 || c->wearDelta > 0 || c->spareDelta < 0) return false;
    return !c->ata || c->ata->badSectorsAdded == 0;
}

}  // namespace

std::string newSession() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    return History::uuidText(bytes);
}

CheckResult runCheck(const Machine& machine, const std::string& session, Notifier* notifier,
                     const std::string& locale) {
    CheckResult result;
    std::map<std::string, std::string> healthSources;
    std::vector<DiskInfo> disks = machine.scan(&healthSources);

    const auto readable = [](const DiskInfo& d) {
        return d.outcome.isRead() || d.outcome.isAtaRead();
    };
    bool refused = false;
    for (const auto& disk : disks) {
        if (const UnreadableReason* r = disk.outcome.reason();
            r && r->kind() == UnreadableReason::Kind::failed && healthSources.count(disk.bsdName))
            refused = true;
    }
    // The helper only when polkit says yes without asking: a watcher that nobody is looking at
    // must never put a password prompt on the screen.
    if (refused && !machine.isRoot && machine.helperAllowed && machine.helperAllowed() &&
        machine.helperCommand) {
        result.helperRun = true;
        disks = platform::retryRefusedWithHelper(std::move(disks), healthSources,
                                                 machine.helperCommand());
    }

    for (const auto& disk : disks) result.anyRead = result.anyRead || readable(disk);
    const bool anyLost = std::any_of(disks.begin(), disks.end(), [](const DiskInfo& d) {
        const UnreadableReason* r = d.outcome.reason();
        return r && mayBeFailing(*r);
    });
    // Nothing read and nothing that could have become unreadable: no history to add to and nothing
    // to tell; leave every file as it is.
    if (!result.anyRead && !anyLost) return result;

    const Instant now = machine.now();
    if (result.anyRead) {
        if (!machine.history) result.noHistoryLocation = true;
        std::error_code saveError;
        disks = History::attach(std::move(disks), machine.history, session, /*record=*/true, now,
                                &saveError);
        if (saveError) result.historyError = saveError;
    }

    std::error_code lockError;
    const std::optional<FileLock> lock =
        machine.notified ? machine.notified->lockForUpdate(&lockError) : std::nullopt;
    NotifiedLoad loaded;
    if (machine.notified) {
        result.notifiedFile = machine.notified->file.string();
        if (lock) {
            loaded = machine.notified->load(now);
        } else {
            // Not knowing what another check is telling right now, tell nothing: the next check
            // tells what this one would have.
            result.notifiedProblems.push_back(
                L10n::text("watch.error.notifiedLock", {result.notifiedFile, lockError.message()}));
            notifier = nullptr;
        }
        if (!loaded.problem.empty()) result.notifiedProblems.push_back(loaded.problem);
    }

    NotifiedStates& states = loaded.states;
    const NotifiedStates before = states;
    const auto names = noticeNames(disks, locale);
    const auto tell = [&](Notice notice) {
        CheckResult::Told told{std::move(notice), false};
        std::optional<std::uint32_t> id;
        if (notifier != nullptr) id = notifier->notify(told.notice);
        told.sent = id.has_value();
        result.notices.push_back(std::move(told));
        return id;
    };
    for (const auto& disk : disks) {
        const std::string key = History::key(disk);
        const auto found = states.find(key);
        const std::optional<DiskState> last =
            found == states.end() ? std::nullopt : std::optional(found->second);
        const std::uint32_t lastId = last ? last->noticeId : 0;
        const Assessment assessment = HealthJudge::assess(disk);
        auto state = stateOf(disk, assessment);
        if (!state) {
            // Unreadable: told once when a disk in trouble goes quiet for a reason that is no
            // mere sleep or lack of rights; otherwise not news, and what was remembered stays.
            const UnreadableReason* reason = disk.outcome.reason();
            if (reason && shouldNotifyLost(last, *reason)) {
                Notice notice = lostNoticeFor(names.at(disk.bsdName), *reason, *last);
                notice.replaces = lastId;
                notice.key = key;
                if (const auto id = tell(std::move(notice))) {
                    DiskState lost = *last;
                    lost.lost = true;
                    lost.noticeId = *id;
                    lost.noticeService = notifier->lastService();
                    states[key] = lost;
                }
            }
            continue;
        }
        // A self-test that ended since the last check is news once: the next check's history
        // already holds it. Without a notice on the verdict it goes out on its own, beside
        // whatever notice the disk has, never in its place.
        const auto tellSelfTest = [&] {
            if (const SelfTestNews* news = selfTestNews(disk)) {
                Notice notice = selfTestNoticeFor(disk, *news, locale, names.at(disk.bsdName));
                notice.key = key;
                tell(std::move(notice));
            }
        };
        if (!loaded.known && !last && unchangedSinceLastCheck(disk)) {
            // The record is lost, but the history shows the disk as it was at the last check,
            // which told whatever there was to tell.
            states[key] = *state;
            tellSelfTest();
            continue;
        }
        if (!shouldNotify(last, *state)) {
            // Also remembers improvements, so that a disk that gets worse again is told again.
            state->noticeId = lastId;
            state->noticeService = last ? last->noticeService : std::string();
            states[key] = *state;
            tellSelfTest();
            continue;
        }
        Notice notice = noticeFor(disk, assessment, locale, names.at(disk.bsdName), last, *state);
        notice.replaces = lastId;
        notice.key = key;
        // Only what reached the user counts as told; the rest is tried again at the next check.
        if (const auto id = tell(std::move(notice))) {
            state->noticeId = *id;
            state->noticeService = notifier->lastService();
            states[key] = *state;
        }
    }
    if (lock && states != before) {
        if (const std::error_code ec = machine.notified->save(states)) result.notifiedError = ec;
    }
    return result;
}

bool CheckResult::allSent() const {
    return std::all_of(notices.begin(), notices.end(), [](const Told& t) { return t.sent; });
}

}  // namespace quenwick::Watch
