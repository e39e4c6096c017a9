// What the history says about one disk's new reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/records/self_test_result.h"

namespace quenwick {

using Instant = std::chrono::system_clock::time_point;

// What an ATA disk's counters added since the compared reading.
struct AtaHistoryDelta {
    // Reallocated (5), reported uncorrectable (187), pending (197) and offline uncorrectable
    // (198), each counter's growth summed; a counter that fell adds nothing.
    std::uint64_t badSectorsAdded = 0;
    std::uint64_t connectionErrorsAdded = 0;  // interface CRC errors (199)
    bool operator==(const AtaHistoryDelta&) const = default;
};

// A self-test that ended since the compared reading: its result, and the date of the reading
// that first saw it (the disk's log keeps no date, only its power-on hours).
struct SelfTestNews {
    SelfTestResult result;
    Instant seen;
    bool operator==(const SelfTestNews&) const = default;
};

// The changes since the reading an earlier launch recorded for the same disk.
struct HistoryComparison {
    Instant previousDate;
    std::int64_t wearDelta = 0;
    std::int64_t spareDelta = 0;
    double writtenDeltaBytes = 0;
    double mediaErrorsDelta = 0;
    // Present for an ATA reading, whose counters differ from the NVMe ones above.
    std::optional<AtaHistoryDelta> ata = std::nullopt;
    // Present when the newest self-test differs from the one the compared reading recorded;
    // absent too when that reading recorded none (an older program's entry, a log not read).
    std::optional<SelfTestNews> selfTest = std::nullopt;

    bool mediaErrorsIncreased() const { return mediaErrorsDelta > 0; }
    bool operator==(const HistoryComparison&) const = default;
};

class HistoryStatus {
  public:
    enum class Kind { compared, firstTime, notComparable };

    static HistoryStatus compared(HistoryComparison c) { return HistoryStatus(Kind::compared, c); }
    static HistoryStatus firstTime() { return HistoryStatus(Kind::firstTime); }
    static HistoryStatus notComparable() { return HistoryStatus(Kind::notComparable); }

    Kind kind() const { return kind_; }
    // The payload of `compared`; null for the other cases.
    const HistoryComparison* comparison() const {
        return kind_ == Kind::compared ? &comparison_ : nullptr;
    }
    bool operator==(const HistoryStatus&) const = default;

  private:
    explicit HistoryStatus(Kind kind, HistoryComparison c = {}) : kind_(kind), comparison_(c) {}
    Kind kind_;
    HistoryComparison comparison_;
};

}  // namespace quenwick
