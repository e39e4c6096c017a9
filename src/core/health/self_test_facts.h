// A disk's own self-tests as its last reading tells them: whether it offers them, how long it
// expects each to take, and whether one runs now and how far it has come. Pure.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records/models.h"

namespace quenwick {

// The test a run is, or is asked to be; the log's results name theirs with SelfTestKind.
enum class SelfTestRunKind { shortTest, extendedTest, unknown };

// A test the disk is running.
struct SelfTestRun {
    // unknown for an ATA disk: its SMART data says that a test runs, not which.
    SelfTestRunKind kind = SelfTestRunKind::unknown;
    std::uint8_t percentDone = 0;  // 0 to 100
    bool operator==(const SelfTestRun&) const = default;
};

struct SelfTestFacts {
    bool offered = false;
    // The disk's own estimates; absent when it gives none (or none was read).
    std::optional<std::uint32_t> shortMinutes;
    std::optional<std::uint32_t> extendedMinutes;
    std::optional<SelfTestRun> running;

    std::optional<std::uint32_t> minutes(SelfTestRunKind kind) const;
    bool operator==(const SelfTestFacts&) const = default;
};

namespace SelfTests {

// An NVMe short test ends within two minutes; the controller gives no estimate of its own.
inline constexpr std::uint32_t nvmeShortMinutes = 2;
// The soonest a running test is asked about again: the disk's progress moves in steps of whole
// percent (NVMe) or tens of percent (ATA), and each look reads the disk.
inline constexpr int pollSeconds = 10;

SelfTestFacts facts(const DiskInfo& disk);

// The running test as an NVMe Device Self-test log header gives it (byte 0 bits 3:0 the test,
// byte 1 its completion); absent when none runs.
std::optional<SelfTestRun> nvmeRun(std::uint8_t currentOperation, std::uint8_t completionPercent);
// The running test as ATA SMART data byte 363 gives it (status Fh, bits 3:0 the tens of percent
// to go); absent when none runs.
std::optional<SelfTestRun> ataRun(std::uint8_t executionStatus);

// The whole minutes still to go of a test expected to take `totalMinutes`, `percentDone` through
// it, rounded up (a test never reads "0 minutes left" while it runs).
std::uint32_t minutesLeft(std::uint32_t totalMinutes, std::uint8_t percentDone);

}  // namespace SelfTests

}  // namespace quenwick
