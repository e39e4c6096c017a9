// The newest finished self-test of whichever kind of reading a disk has.
#pragma once

#include <optional>

#include "core/records/models.h"

namespace quenwick::SelfTests {

// Absent when the disk has no reading, or keeps no self-test log that could be read.
inline std::optional<NewestSelfTest> newest(const ReadOutcome& outcome) {
    if (const SMARTReading* r = outcome.reading(); r != nullptr && r->selfTest)
        return NewestSelfTest{r->selfTest->newest};
    if (const AtaReading* r = outcome.ataReading()) return r->newestSelfTest;
    return std::nullopt;
}

}  // namespace quenwick::SelfTests
