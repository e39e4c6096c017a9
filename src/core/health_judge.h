// Turns a disk's health reading into a verdict and the ordered findings behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/models.h"

namespace quenwick {

enum class Verdict { healthy, caution, danger, unreadable };

// One reason behind a verdict. Payloads are set only for the cases that carry one.
class Finding {
  public:
    enum class Kind {
        otherWarning,
        wearHigh,
        wearPastEstimate,
        mediaErrors,
        mediaErrorsIncreasing,
        spareBelowThreshold,
        reliabilityDegraded,
        readOnly,
        volatileBackupFailed,
        persistentMemoryReadOnly,
        temperatureWarning,
    };

    // The critical-warning byte masked with 0xC0.
    static Finding otherWarning(std::uint8_t bits) { return Finding(Kind::otherWarning, bits); }
    static Finding wearHigh(std::uint8_t percent) { return Finding(Kind::wearHigh, percent); }
    static Finding wearPastEstimate(std::uint8_t percent) {
        return Finding(Kind::wearPastEstimate, percent);
    }
    static Finding mediaErrors(Counter128 count) {
        Finding f(Kind::mediaErrors);
        f.counter_ = count;
        return f;
    }
    static Finding mediaErrorsIncreasing(std::uint64_t added) {
        Finding f(Kind::mediaErrorsIncreasing);
        f.count_ = added;
        return f;
    }
    static Finding spareBelowThreshold() { return Finding(Kind::spareBelowThreshold); }
    static Finding reliabilityDegraded() { return Finding(Kind::reliabilityDegraded); }
    static Finding readOnly() { return Finding(Kind::readOnly); }
    static Finding volatileBackupFailed() { return Finding(Kind::volatileBackupFailed); }
    static Finding persistentMemoryReadOnly() { return Finding(Kind::persistentMemoryReadOnly); }
    static Finding temperatureWarning() { return Finding(Kind::temperatureWarning); }

    Kind kind() const { return kind_; }
    // otherWarning: the masked bits; wearHigh, wearPastEstimate: the percentage used.
    std::uint8_t byteValue() const { return byte_; }
    // mediaErrors: the error count.
    const Counter128& counter() const { return counter_; }
    // mediaErrorsIncreasing: errors added since an earlier launch.
    std::uint64_t count() const { return count_; }

    bool isDanger() const;
    bool operator==(const Finding&) const = default;

  private:
    explicit Finding(Kind kind, std::uint8_t byte = 0) : kind_(kind), byte_(byte) {}
    Kind kind_;
    std::uint8_t byte_ = 0;
    Counter128 counter_;
    std::uint64_t count_ = 0;
};

struct Assessment {
    Verdict verdict = Verdict::healthy;
    std::vector<Finding> findings;
    bool operator==(const Assessment&) const = default;
};

namespace HealthJudge {
// The percentage used from which wear is reported.
inline constexpr std::uint8_t wearCautionPercent = 80;

Assessment assess(const SMARTReading& reading);
Assessment assess(const ReadOutcome& outcome);
// The form every caller uses: it also takes a rising media-error count from the history.
Assessment assess(const DiskInfo& disk);
}  // namespace HealthJudge

}  // namespace quenwick
