// The newest finished self-test a disk logged, the same for ATA and NVMe disks: which test, how it
// ended, the disk's power-on hours then and, for a failure, where it failed. Plain values, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenwick {

// `short` is a keyword, hence the suffix on every case.
enum class SelfTestKind { shortTest, extendedTest, conveyanceTest, selectiveTest, otherTest };

// A test still running has no outcome yet and is never a result.
enum class SelfTestOutcome { passed, failed, aborted };

struct SelfTestResult {
    SelfTestKind test = SelfTestKind::otherTest;
    SelfTestOutcome outcome = SelfTestOutcome::passed;
    std::uint64_t powerOnHours = 0;  // the disk's power-on hours when the test ended
    // The first address the test could not read; only for a failure, and only when the disk
    // names one.
    std::optional<std::uint64_t> failingLba = std::nullopt;
    bool operator==(const SelfTestResult&) const = default;
};

// What a self-test log that could be read says of its newest finished test: `result` absent when
// the log holds none (a disk that never ran a test). A disk whose log could not be read has no
// NewestSelfTest at all, so that "never tested" is only said when the disk said so.
struct NewestSelfTest {
    std::optional<SelfTestResult> result = std::nullopt;
    bool operator==(const NewestSelfTest&) const = default;
};

// The words the history file and the machine-readable outputs use for a test and its outcome.
// They never follow the user's language and never change once written: files and scripts keep
// them.
inline constexpr std::array<std::string_view, 5> selfTestKindWords = {
    "short", "extended", "conveyance", "selective", "other"};
inline constexpr std::array<std::string_view, 3> selfTestOutcomeWords = {"passed", "failed",
                                                                         "aborted"};
// Said where a log that could be read holds no finished test.
inline constexpr std::string_view selfTestNoneWord = "none";

inline std::string_view word(SelfTestKind kind) {
    return selfTestKindWords[static_cast<std::size_t>(kind)];
}
inline std::string_view word(SelfTestOutcome outcome) {
    return selfTestOutcomeWords[static_cast<std::size_t>(outcome)];
}
// Absent for a word that names no test or outcome.
inline std::optional<SelfTestKind> selfTestKindFromWord(std::string_view text) {
    for (std::size_t i = 0; i < selfTestKindWords.size(); ++i)
        if (selfTestKindWords[i] == text) return static_cast<SelfTestKind>(i);
    return std::nullopt;
}
inline std::optional<SelfTestOutcome> selfTestOutcomeFromWord(std::string_view text) {
    for (std::size_t i = 0; i < selfTestOutcomeWords.size(); ++i)
        if (selfTestOutcomeWords[i] == text) return static_cast<SelfTestOutcome>(i);
    return std::nullopt;
}

}  // namespace quenwick
