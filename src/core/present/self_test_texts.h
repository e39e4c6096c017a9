// The words of a disk's self-tests in the window: how long a test takes, how far a running one
// has come, what starting one does, and what the disk answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/health/self_test_facts.h"

namespace quenwick::SelfTestTexts {

// "about 2 minutes", "about 1 hour", "about 1 hour 52 minutes".
std::string about(std::uint32_t minutes, const std::string& locale);
// The line above the start buttons: what the tests are and how long each takes.
std::string lead(const SelfTestFacts& facts, const std::string& locale);
// The running test's heading: "Extended test running".
std::string runningTitle(SelfTestRunKind kind);
// "40% done, about 1 hour 7 minutes left"; without the time left when the duration is unknown.
std::string progress(std::uint8_t percentDone, std::optional<std::uint32_t> minutesLeft,
                     const std::string& locale);
// The confirmation's question and explanation for a test of the disk titled `disk`.
std::string confirmTitle(SelfTestRunKind kind, const std::string& disk);
std::string confirmBody(std::optional<std::uint32_t> minutes, const std::string& locale);

}  // namespace quenwick::SelfTestTexts
