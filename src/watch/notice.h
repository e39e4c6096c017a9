// The words of a desktop notification about one disk, in the user's language.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/health/health_judge.h"
#include "core/records/models.h"
#include "watch/disk_state.h"

namespace quenwick::Watch {

struct Notice {
    std::string summary;  // the disk named so that no other disk reads alike, and the verdict
    std::string body;     // the most important finding, what changed, then what to do first
    bool critical = false;
    // The service's id of the earlier notice about the same disk, which this one takes the place
    // of; 0 for none.
    std::uint32_t replaces = 0;
    // The disk's history key: a click on the notice asks the window for this disk.
    std::string key{};
    bool operator==(const Notice&) const = default;
};

// Each disk's name in notices, by device name: the window's short name with the size and the
// connection ("Built-in SSD (1 TB · Built-in)"), and the volume names too where two disks would
// still read alike (the device name as the last resort).
std::map<std::string, std::string> noticeNames(const std::vector<DiskInfo>& disks,
                                               const std::string& locale);

// For a caution or danger assessment of `disk`, named `name`; `locale` formats the numbers.
// `last` is what the previous notice (or check) saw, for the line on what changed since.
Notice noticeFor(const DiskInfo& disk, const Assessment& assessment, const std::string& locale,
                 const std::string& name, const std::optional<DiskState>& last,
                 const DiskState& now);

// The self-test that ended since the compared reading of `disk`, when the history tells one.
const SelfTestNews* selfTestNews(const DiskInfo& disk);

// For a self-test that ended since the last check, told on its own when no notice on the
// verdict goes out: calm for a pass or an interrupted test, critical for a failure, which also
// says what to do first.
Notice selfTestNoticeFor(const DiskInfo& disk, const SelfTestNews& news, const std::string& locale,
                         const std::string& name);

// For a disk that was caution or danger (`last`) and can no longer be read, for `reason`.
Notice lostNoticeFor(const std::string& name, const UnreadableReason& reason,
                     const DiskState& last);

}  // namespace quenwick::Watch
