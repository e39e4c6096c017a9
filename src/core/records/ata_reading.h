// The decoded health of an ATA (SATA) disk: what its IDENTIFY data, SMART attribute table,
// thresholds, RETURN STATUS answer and optional logs said. Plain values, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/self_test_result.h"

namespace quenwick {

// One row of the SMART attribute table, joined with its threshold by attribute id.
struct AtaAttribute {
    std::uint8_t id = 0;
    std::uint16_t flags = 0;   // bit 0: pre-failure; bit 1: updated online
    std::uint8_t current = 0;  // the normalised value
    std::uint8_t worst = 0;
    std::optional<std::uint8_t> threshold;  // absent when the thresholds page has no entry for it
    std::uint64_t raw = 0;                  // the six raw bytes, little-endian, 48 bits

    bool isPreFailure() const { return (flags & 0x0001) != 0; }
    bool operator==(const AtaAttribute&) const = default;
};

// The drive's own overall verdict from SMART RETURN STATUS.
enum class AtaSmartStatus { passed, failing, unknown };

// A self-test the disk logged as failed (status 3 to 8) that no newer extended test completed
// without error has since superseded; smartctl counts exactly these.
struct AtaSelfTestFailure {
    // The test as the log names it (LBA low of the command that started it): 0 off-line
    // collection, 1 short, 2 extended, 3 conveyance, 4 selective; 81h-84h the same tests run in
    // captive mode.
    std::uint8_t test = 0;
    std::uint8_t status = 0;         // bits 7:4 of the entry's status byte, 3 to 8
    std::uint16_t powerOnHours = 0;  // the disk's power-on hours when the test ended
    std::uint32_t count = 0;         // how many such entries the log holds, this one included
    bool operator==(const AtaSelfTestFailure&) const = default;
};

// What the SMART data page says of the disk's own self-tests.
struct AtaSelfTestCapability {
    // Byte 367: EXECUTE OFF-LINE IMMEDIATE (bit 0) and the self-tests (bit 4) are offered.
    bool offered = false;
    // Byte 363: the state of the last or running test in bits 7:4 (Fh: running) and, while one
    // runs, the tens of percent still to go in bits 3:0.
    std::uint8_t executionStatus = 0;
    // The disk's estimates in minutes: byte 372 short; byte 373 extended, or the word at 375
    // when 373 is FFh. 0 when it gives none.
    std::uint32_t shortMinutes = 0;
    std::uint32_t extendedMinutes = 0;
    bool operator==(const AtaSelfTestCapability&) const = default;
};

// What went wrong with a page that the reading was judged without, or with only in part. Kept
// with the reading so that the report can say it, as smartctl warns and goes on.
enum class AtaNote {
    smartDataChecksum,    // the SMART data failed its checksum; its table was plausible and kept
    smartDataUnusable,    // no attribute table could be taken: judged on RETURN STATUS alone
    thresholdsUnusable,   // the thresholds failed their checks: no threshold rules
    selfTestLogUnusable,  // the self-test log failed its checks: no self-test rules
    statisticsUnusable,   // a Device Statistics page failed its checks: its values left out
};

struct AtaReading {
    // From IDENTIFY DEVICE.
    std::string model;
    std::string serial;
    std::string firmware;
    std::uint64_t sectors = 0;  // user-addressable 512-byte sectors (48-bit count when offered)
    std::optional<std::uint16_t> rotationRate;  // word 217: 1 = solid state, else RPM

    AtaSmartStatus status = AtaSmartStatus::unknown;
    std::vector<AtaAttribute> attributes;  // table order, empty slots dropped

    // Status nibble (bits 7:4 of the status byte) of the newest self-test log entry; absent when
    // the disk keeps no self-test log or it holds no entry.
    std::optional<std::uint8_t> newestSelfTestStatus;
    // The newest failed self-test that still counts; absent when none does.
    std::optional<AtaSelfTestFailure> selfTestFailure;
    // The newest finished test of the self-test log, decoded in full; absent when the disk keeps
    // no self-test log or it failed its checks.
    std::optional<NewestSelfTest> newestSelfTest = std::nullopt;

    // Absent when no attribute table could be taken from the SMART data page.
    std::optional<AtaSelfTestCapability> selfTests;

    // In the order they were found; empty when every page the disk gave passed its checks.
    std::vector<AtaNote> notes;

    // Device Statistics (log 04h), vendor-neutral; each absent unless the disk offers it and
    // flags it supported and valid.
    std::optional<std::uint64_t> powerOnHours;      // page 1, offset 10h
    std::optional<std::int8_t> temperatureCelsius;  // page 5, offset 08h
    std::optional<std::uint8_t> percentageUsed;     // page 7, offset 08h

    bool hasNote(AtaNote note) const {
        for (const AtaNote n : notes)
            if (n == note) return true;
        return false;
    }
    const AtaAttribute* attribute(std::uint8_t id) const {
        for (const auto& a : attributes)
            if (a.id == id) return &a;
        return nullptr;
    }
    bool operator==(const AtaReading&) const = default;
};

}  // namespace quenwick
