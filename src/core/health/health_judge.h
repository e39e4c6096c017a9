// Turns a disk's health reading into a verdict and the ordered findings behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/models.h"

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
        // ATA readings.
        ataStatusFailing,
        ataAttributeFailing,
        ataManyBadSectors,
        ataSelfTestFailed,
        ataReallocatedSectors,
        ataReportedUncorrectable,
        ataPendingSectors,
        ataOfflineUncorrectable,
        ataAttributeFailedInPast,
        ataOldAgeAttributeFailing,
        ataTooHot,
        ataBadSectorsIncreasing,
        ataConnectionErrorsIncreasing,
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

    // The drive's own RETURN STATUS says a threshold is exceeded.
    static Finding ataStatusFailing() { return Finding(Kind::ataStatusFailing); }
    // A pre-failure attribute at or below its threshold now; the payload is its id.
    static Finding ataAttributeFailing(std::uint8_t id) {
        return Finding(Kind::ataAttributeFailing, id);
    }
    // Reallocated plus pending sectors at or above libatasmart's bound.
    static Finding ataManyBadSectors(std::uint64_t sectors) {
        return counted(Kind::ataManyBadSectors, sectors);
    }
    // A failed self-test that still counts: the test as the log names it (AtaSelfTestFailure)
    // and the disk's power-on hours when it ended.
    static Finding ataSelfTestFailed(std::uint8_t test, std::uint64_t powerOnHours) {
        Finding f(Kind::ataSelfTestFailed, test);
        f.count_ = powerOnHours;
        return f;
    }
    static Finding ataReallocatedSectors(std::uint64_t n) {
        return counted(Kind::ataReallocatedSectors, n);
    }
    static Finding ataReportedUncorrectable(std::uint64_t n) {
        return counted(Kind::ataReportedUncorrectable, n);
    }
    static Finding ataPendingSectors(std::uint64_t n) {
        return counted(Kind::ataPendingSectors, n);
    }
    static Finding ataOfflineUncorrectable(std::uint64_t n) {
        return counted(Kind::ataOfflineUncorrectable, n);
    }
    // An attribute whose worst value reached its threshold once; the payload is its id.
    static Finding ataAttributeFailedInPast(std::uint8_t id) {
        return Finding(Kind::ataAttributeFailedInPast, id);
    }
    // An old-age attribute at or below its threshold now: wear the maker expects with age, not a
    // predicted failure; the payload is its id.
    static Finding ataOldAgeAttributeFailing(std::uint8_t id) {
        return Finding(Kind::ataOldAgeAttributeFailing, id);
    }
    // The temperature reached the drive's own threshold: heat, not a failing part.
    static Finding ataTooHot() { return Finding(Kind::ataTooHot); }
    // Reallocated, reported-uncorrectable, pending and offline-uncorrectable counts added since
    // an earlier launch, together.
    static Finding ataBadSectorsIncreasing(std::uint64_t added) {
        return counted(Kind::ataBadSectorsIncreasing, added);
    }
    // Interface CRC errors added since an earlier launch: the cable or connection, not the disk.
    static Finding ataConnectionErrorsIncreasing(std::uint64_t added) {
        return counted(Kind::ataConnectionErrorsIncreasing, added);
    }

    Kind kind() const { return kind_; }
    // otherWarning: the masked bits; wearHigh, wearPastEstimate: the percentage used;
    // ataAttributeFailing, ataAttributeFailedInPast, ataOldAgeAttributeFailing: the attribute id;
    // ataSelfTestFailed: the test.
    std::uint8_t byteValue() const { return byte_; }
    // mediaErrors: the error count.
    const Counter128& counter() const { return counter_; }
    // mediaErrorsIncreasing: errors added since an earlier launch; the counted ATA cases: their
    // count; ataSelfTestFailed: the power-on hours.
    std::uint64_t count() const { return count_; }

    bool isDanger() const;
    // False for a finding that is worth telling but says nothing about the disk itself (a
    // connection problem): it leaves the verdict as it is.
    bool affectsVerdict() const;
    bool operator==(const Finding&) const = default;

  private:
    explicit Finding(Kind kind, std::uint8_t byte = 0) : kind_(kind), byte_(byte) {}
    static Finding counted(Kind kind, std::uint64_t n) {
        Finding f(kind);
        f.count_ = n;
        return f;
    }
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

// The verdict a list of findings calls for: the worst of them.
Verdict verdictFor(const std::vector<Finding>& findings);
Assessment assess(const SMARTReading& reading);
Assessment assess(const AtaReading& reading);
Assessment assess(const ReadOutcome& outcome);
// The form every caller uses: it also takes rising error counts from the history.
Assessment assess(const DiskInfo& disk);
}  // namespace HealthJudge

}  // namespace quenwick
