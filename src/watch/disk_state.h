// What the watcher remembers of a disk between checks, and when a change is worth telling the
// user about.
#pragma once

#include <cstdint>
#include <optional>

#include "core/health/health_judge.h"
#include "core/records/models.h"

namespace quenwick::Watch {

struct DiskState {
    Verdict verdict = Verdict::healthy;
    // The disk's error counters added up (NVMe: media errors; ATA: reallocated, pending and
    // uncorrectable sectors), saturating at the largest value.
    std::uint64_t errors = 0;
    // The user was told that this caution or danger disk can no longer be read; the verdict and
    // errors stay those of its last reading. The next reading clears it.
    bool lost = false;
    // The notification service's id of the last notice about this disk, which the next one
    // replaces; 0 for none.
    std::uint32_t noticeId = 0;
    // Which notification service gave that id (its bus's id and its unique name there): ids are
    // counted afresh by every service that starts, so an id is the disk's only while the service
    // that gave it runs. Empty when not known.
    std::string noticeService{};
    bool operator==(const DiskState&) const = default;
};

// The state of a disk with a reading; absent for a disk whose health could not be read, which is
// never notified and leaves what was remembered untouched.
std::optional<DiskState> stateOf(const DiskInfo& disk, const Assessment& assessment);

// True when `now` is worth a notification after `last` (absent: nothing remembered): the verdict
// became caution or danger, got worse, or stayed caution or danger while the error counters grew.
bool shouldNotify(const std::optional<DiskState>& last, const DiskState& now);

// Whether `reason` may mean the disk itself fails: the read failed (not refused for lack of
// rights) or gave back values that do not hold. Asleep, unsupported or SMART switched off say
// nothing about the disk's health.
bool mayBeFailing(const UnreadableReason& reason);

// True when a disk whose health could not be read this time, for `reason`, is worth one notice
// after `last`: it was caution or danger and not yet told lost, and mayBeFailing(reason).
bool shouldNotifyLost(const std::optional<DiskState>& last, const UnreadableReason& reason);

}  // namespace quenwick::Watch
