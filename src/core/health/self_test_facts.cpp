#include "core/health/self_test_facts.h"

#include <algorithm>

namespace quenwick {

std::optional<std::uint32_t> SelfTestFacts::minutes(SelfTestRunKind kind) const {
    switch (kind) {
        case SelfTestRunKind::shortTest:
            return shortMinutes;
        case SelfTestRunKind::extendedTest:
            return extendedMinutes;
        case SelfTestRunKind::unknown:
            break;
    }
    return std::nullopt;
}

namespace SelfTests {

namespace {

std::optional<std::uint32_t> given(std::uint32_t minutes) {
    return minutes == 0 ? std::nullopt : std::optional<std::uint32_t>(minutes);
}

}  // namespace

std::optional<SelfTestRun> nvmeRun(std::uint8_t currentOperation, std::uint8_t completionPercent) {
    const std::uint8_t operation = currentOperation & 0x0F;
    if (operation == 0) return std::nullopt;
    SelfTestRun run;
    run.kind = operation == 0x1   ? SelfTestRunKind::shortTest
               : operation == 0x2 ? SelfTestRunKind::extendedTest
                                  : SelfTestRunKind::unknown;
    run.percentDone = std::min<std::uint8_t>(completionPercent & 0x7F, 100);
    return run;
}

std::optional<SelfTestRun> ataRun(std::uint8_t executionStatus) {
    if ((executionStatus >> 4) != 0x0F) return std::nullopt;
    const unsigned left = executionStatus & 0x0F;
    SelfTestRun run;
    // A nibble past 10 is no real share; the test runs, how far is unknown.
    run.percentDone = left <= 10 ? static_cast<std::uint8_t>(100 - 10 * left) : 0;
    return run;
}

SelfTestFacts facts(const DiskInfo& disk) {
    SelfTestFacts f;
    if (const SMARTReading* reading = disk.outcome.reading()) {
        // The scan does not read Identify Controller, so OACS bit 4 is not at hand. The Device
        // Self-test log stands for it: a controller keeps that log exactly when it offers the
        // command, and one without it refuses the read (Invalid Log Page). Reading Identify on
        // every scan and helper line for one bit would cost more than it tells; the start itself
        // still checks OACS and refuses with "unsupported". EDSTT, the extended test's minutes,
        // is in Identify too: the start's answer brings it.
        if (!reading->selfTest) return f;
        f.offered = true;
        f.shortMinutes = nvmeShortMinutes;
        f.running =
            nvmeRun(reading->selfTest->currentOperation, reading->selfTest->completionPercent);
        return f;
    }
    if (const AtaReading* reading = disk.outcome.ataReading()) {
        if (!reading->selfTests) return f;
        const AtaSelfTestCapability& c = *reading->selfTests;
        f.offered = c.offered;
        f.shortMinutes = given(c.shortMinutes);
        f.extendedMinutes = given(c.extendedMinutes);
        if (c.offered) f.running = ataRun(c.executionStatus);
    }
    return f;
}

std::uint32_t minutesLeft(std::uint32_t totalMinutes, std::uint8_t percentDone) {
    const std::uint64_t left = 100 - std::min<std::uint8_t>(percentDone, 100);
    const std::uint64_t minutes = (std::uint64_t{totalMinutes} * left + 99) / 100;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(minutes, percentDone < 100 ? 1 : 0));
}

}  // namespace SelfTests

}  // namespace quenwick
