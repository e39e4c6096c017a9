// The decoded Device Self-test log (06h) of an NVMe controller: the test in progress and the
// results the controller keeps. Plain values, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/records/self_test_result.h"

namespace quenwick {

// One result of the log, as the controller wrote it when the test ended.
struct NvmeSelfTestResult {
    // The self-test code of the test: 1h short, 2h extended, Eh vendor specific.
    std::uint8_t test = 0;
    // Its result: 0 completed without error; 1-4, 8 and 9 aborted (by a Device Self-test
    // command, a reset, a namespace removal, a format, an unknown reason, a sanitize); 5 fatal or
    // unknown error; 6 completed with a failed segment it cannot name; 7 completed with a failed
    // segment.
    std::uint8_t result = 0;
    std::optional<std::uint8_t> segment;  // the failed segment (result 7)
    std::uint64_t powerOnHours = 0;       // the controller's power-on hours when the test ended
    std::optional<std::uint32_t> namespaceId;  // when the controller marks it valid
    std::optional<std::uint64_t> failingLba;   // when the controller marks it valid

    // A result that says the disk found a fault (5 to 7); aborted tests never do.
    bool isFailure() const { return result >= 5 && result <= 7; }
    bool operator==(const NvmeSelfTestResult&) const = default;
};

struct NvmeSelfTestLog {
    // The test running now (0 none, else its self-test code) and how far it has come.
    std::uint8_t currentOperation = 0;
    std::uint8_t completionPercent = 0;
    // The results, newest first; unused entries left out.
    std::vector<NvmeSelfTestResult> results;
    // The newest failed test that no newer extended test completed without error has since
    // superseded, as failed ATA self-tests count; and how many such results the log holds.
    std::optional<NvmeSelfTestResult> failure;
    std::uint32_t failureCount = 0;
    // The newest result that tells how a test ended; absent when the log holds none.
    std::optional<SelfTestResult> newest = std::nullopt;

    bool inProgress() const { return currentOperation != 0; }
    bool operator==(const NvmeSelfTestLog&) const = default;
};

}  // namespace quenwick
