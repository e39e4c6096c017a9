#include "watch/check.h"

#include <array>
#include <random>
#include <utility>

#include "core/health/health_judge.h"
#include "core/history/history.h"

namespace quenwick::Watch {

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
    // Nothing read: no history to add to and nothing to tell; leave every file as it is.
    if (!result.anyRead) return result;

    if (!machine.history) result.noHistoryLocation = true;
    std::error_code saveError;
    disks = History::attach(std::move(disks), machine.history, session, /*record=*/true,
                            machine.now(), &saveError);
    if (saveError) result.historyError = saveError;

    NotifiedStates states = machine.notified ? machine.notified->load() : NotifiedStates{};
    const NotifiedStates before = states;
    for (const auto& disk : disks) {
        const Assessment assessment = HealthJudge::assess(disk);
        const auto now = stateOf(disk, assessment);
        if (!now) continue;  // merely unreadable: not news, and what was remembered stays
        const std::string key = History::key(disk);
        const auto found = states.find(key);
        const std::optional<DiskState> last =
            found == states.end() ? std::nullopt : std::optional(found->second);
        if (!shouldNotify(last, *now)) {
            // Also remembers improvements, so that a disk that gets worse again is told again.
            states[key] = *now;
            continue;
        }
        CheckResult::Told told{noticeFor(disk, assessment, locale), false};
        told.sent = notifier != nullptr && notifier->notify(told.notice);
        // Only what reached the user counts as told; the rest is tried again at the next check.
        if (told.sent) states[key] = *now;
        result.notices.push_back(std::move(told));
    }
    if (machine.notified && states != before) {
        if (const std::error_code ec = machine.notified->save(states)) result.notifiedError = ec;
    }
    return result;
}

}  // namespace quenwick::Watch
