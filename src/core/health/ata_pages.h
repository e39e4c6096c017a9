// Decoders for the pages an ATA disk returns (IDENTIFY DEVICE, SMART READ DATA, READ
// THRESHOLDS, the SMART self-test log, Device Statistics) into an AtaReading. Each page is
// checked before anything is taken from it; a page that fails gives no value at all, never
// zeros. Real drives are read as smartctl reads them: SMART data of any revision whose table is
// plausible, its checksum a note rather than a reason to refuse it; an optional page that fails
// its checks costs only the facts it carries. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records/ata_reading.h"
#include "probe/ata_probe.h"

namespace quenwick::AtaPages {

using Page = std::span<const std::uint8_t, QW_ATA_PAGE_SIZE>;

struct Identity {
    std::string model;
    std::string serial;
    std::string firmware;
    std::uint64_t sectors = 0;
    std::optional<std::uint16_t> rotationRate;
    bool operator==(const Identity&) const = default;
};

// Absent when the page is not IDENTIFY data of an ATA device.
std::optional<Identity> decodeIdentify(Page identify);

// The attribute table in slot order without empty slots, each row joined by id with its
// threshold when `thresholds` is given and usable. Whatever the data page's revision word and
// checksum (many drives write revision 0, some a wrong checksum); absent when the table is not
// plausible: no attribute, or an id listed twice.
std::optional<std::vector<AtaAttribute>> decodeAttributes(Page data,
                                                          std::optional<Page> thresholds);

// True when a thresholds page can be trusted: its checksum holds and it is not all zero.
bool thresholdsUsable(Page thresholds);

struct SelfTestLog {
    // Bits 7:4 of the newest entry's status byte; absent when the log holds no entry.
    std::optional<std::uint8_t> newestStatus;
    // The newest failed test that no newer extended test without error superseded.
    std::optional<AtaSelfTestFailure> failure;
    // The newest entry that tells how a test ended (one still running, or with a status the
    // standard reserves, is passed over); absent when there is none.
    std::optional<SelfTestResult> newest = std::nullopt;
    bool operator==(const SelfTestLog&) const = default;
};

// An all-zero page is a log without entries (drives that never ran a test send it so).
// Absent when the page fails its checksum or names an entry that cannot exist.
std::optional<SelfTestLog> decodeSelfTestLog(Page log);

// Takes the statistic the reading uses from Device Statistics page `number` (1: power-on
// hours, 5: current temperature, 7: percentage used) when the page flags it supported and
// valid. False, and the reading untouched, when the page's header is not revision 1 of that
// page.
bool applyDeviceStatistics(Page page, std::uint8_t number, AtaReading& reading);

// What a SMART data page says of the disk's self-tests (bytes 363, 367, 372, 373, 375-376).
AtaSelfTestCapability selfTestCapability(Page data);

// The whole reading from the probe's pages, judged from what could be read: an optional page
// that fails its checks is left out and named in the reading's notes. Absent only when IDENTIFY
// fails, or when neither RETURN STATUS nor a plausible attribute table says anything of the
// disk's health.
std::optional<AtaReading> decode(const qw_ata_pages& pages);

}  // namespace quenwick::AtaPages
