#include "core/health/ata_pages.h"

#include <algorithm>
#include <array>

#include "core/disks/device_text.h"
#include "probe/self_test.h"

namespace quenwick::AtaPages {

namespace {

constexpr std::size_t kAttributeSlots = 30;
constexpr std::size_t kSlotSize = 12;
constexpr std::size_t kTableStart = 2;
constexpr std::size_t kSelfTestEntries = 21;
constexpr std::size_t kSelfTestEntrySize = 24;
constexpr std::size_t kSelfTestNewest = 508;
constexpr std::uint8_t kExtendedTest = 2;

// ATA strings put the first character of each pair in the high byte of the word.
std::string ataString(Page page, unsigned firstWord, unsigned words) {
    std::string text;
    for (unsigned w = firstWord; w < firstWord + words; ++w) {
        const std::uint16_t word = qw_ata_word(page.data(), w);
        for (const char c : {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)}) {
            if (c != '\0') text += c;
        }
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::uint64_t littleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

bool wordValid(std::uint16_t word) {
    return (word & 0xC000) == 0x4000;
}

// One self-test log entry (24 bytes: test, status, hours, checkpoint, LBA of the first failure)
// as a result; absent while the test runs (status Fh) and for the statuses the standard reserves
// (9h-Eh).
std::optional<SelfTestResult> selfTestResult(const std::uint8_t* entry) {
    SelfTestResult r;
    // Captive runs (81h-84h) are the same tests; 0 is off-line data collection, not a self-test
    // of its own kind.
    switch (entry[0] & 0x7F) {
        case 1:
            r.test = SelfTestKind::shortTest;
            break;
        case kExtendedTest:
            r.test = SelfTestKind::extendedTest;
            break;
        case 3:
            r.test = SelfTestKind::conveyanceTest;
            break;
        case 4:
            r.test = SelfTestKind::selectiveTest;
            break;
        default:
            r.test = SelfTestKind::otherTest;
            break;
    }
    const std::uint8_t status = static_cast<std::uint8_t>(entry[1] >> 4);
    if (status == 0) {
        r.outcome = SelfTestOutcome::passed;
    } else if (status <= 2) {
        r.outcome = SelfTestOutcome::aborted;  // by the host, or a reset
    } else if (status <= 8) {
        r.outcome = SelfTestOutcome::failed;
        // A 28-bit address; all ones is the drive's way of naming none.
        const auto lba = static_cast<std::uint32_t>(littleEndian(entry + 5, 4));
        if (lba != 0xFFFFFFFFu) r.failingLba = lba;
    } else {
        return std::nullopt;
    }
    r.powerOnHours = static_cast<std::uint16_t>(entry[2] | (entry[3] << 8));
    return r;
}

}  // namespace

std::optional<Identity> decodeIdentify(Page identify) {
    if (!qw_ata_identify_valid(identify.data())) return std::nullopt;
    Identity id;
    // The drive's own bytes: a forged or broken device can put control codes in them.
    id.serial = DeviceText::clean(ataString(identify, 10, 10)).value_or("");
    id.firmware = DeviceText::clean(ataString(identify, 23, 4)).value_or("");
    id.model = DeviceText::clean(ataString(identify, 27, 20)).value_or("");
    // A device that cannot name itself sent something other than IDENTIFY data.
    if (id.model.empty()) return std::nullopt;
    const std::uint16_t w83 = qw_ata_word(identify.data(), 83);
    if (wordValid(w83) && (w83 & 0x0400) != 0) {
        id.sectors = littleEndian(identify.data() + 200, 8);
    } else {
        id.sectors = littleEndian(identify.data() + 120, 4);
    }
    // Word 217: 0001h solid state, 0401h-FFFEh a spindle speed; anything else says nothing.
    const std::uint16_t rate = qw_ata_word(identify.data(), 217);
    if (rate == 0x0001 || (rate >= 0x0401 && rate <= 0xFFFE)) id.rotationRate = rate;
    return id;
}

bool thresholdsUsable(Page thresholds) {
    return qw_ata_checksum_ok(thresholds.data()) && !qw_ata_page_all_zero(thresholds.data());
}

std::optional<std::vector<AtaAttribute>> decodeAttributes(Page data,
                                                          std::optional<Page> thresholds) {
    if (thresholds && !thresholdsUsable(*thresholds)) thresholds.reset();
    std::vector<AtaAttribute> table;
    std::array<bool, 256> seen{};
    for (std::size_t slot = 0; slot < kAttributeSlots; ++slot) {
        const std::uint8_t* row = data.data() + kTableStart + slot * kSlotSize;
        if (row[0] == 0) continue;
        // Two rows for one id is not a table a drive keeps: the page is something else.
        if (seen[row[0]]) return std::nullopt;
        seen[row[0]] = true;
        AtaAttribute a;
        a.id = row[0];
        a.flags = static_cast<std::uint16_t>(row[1] | (row[2] << 8));
        a.current = row[3];
        a.worst = row[4];
        a.raw = littleEndian(row + 5, 6);
        // By id, not by slot: the two tables need not list the attributes in the same order.
        if (thresholds) {
            for (std::size_t t = 0; t < kAttributeSlots; ++t) {
                const std::uint8_t* entry = thresholds->data() + kTableStart + t * kSlotSize;
                if (entry[0] == a.id) {
                    a.threshold = entry[1];
                    break;
                }
            }
        }
        table.push_back(a);
    }
    if (table.empty()) return std::nullopt;
    return table;
}

std::optional<SelfTestLog> decodeSelfTestLog(Page log) {
    if (qw_ata_page_all_zero(log.data())) return SelfTestLog{};
    if (!qw_ata_checksum_ok(log.data())) return std::nullopt;
    const std::uint8_t newest = log[kSelfTestNewest];
    if (newest > kSelfTestEntries) return std::nullopt;
    SelfTestLog result;
    if (newest == 0) return result;
    const auto entryAt = [&](std::size_t index) {
        return log.data() + kTableStart + index * kSelfTestEntrySize;
    };
    result.newestStatus = static_cast<std::uint8_t>(entryAt(newest - 1)[1] >> 4);
    // From the newest entry back around the ring, as smartctl counts: a failed test counts
    // unless a newer extended test completed without error.
    bool superseded = false;
    for (std::size_t step = 0; step < kSelfTestEntries; ++step) {
        const std::size_t index = (newest - 1 + kSelfTestEntries - step) % kSelfTestEntries;
        const std::uint8_t* entry = entryAt(index);
        if (std::all_of(entry, entry + kSelfTestEntrySize, [](std::uint8_t b) { return b == 0; }))
            continue;
        if (!result.newest) result.newest = selfTestResult(entry);
        const std::uint8_t test = entry[0];
        const std::uint8_t status = static_cast<std::uint8_t>(entry[1] >> 4);
        if ((test & 0x7F) == kExtendedTest && status == 0) superseded = true;
        if (status < 3 || status > 8 || superseded) continue;
        if (result.failure) {
            ++result.failure->count;
            continue;
        }
        AtaSelfTestFailure failure;
        failure.test = test;
        failure.status = status;
        failure.powerOnHours = static_cast<std::uint16_t>(entry[2] | (entry[3] << 8));
        failure.count = 1;
        result.failure = failure;
    }
    return result;
}

bool applyDeviceStatistics(Page page, std::uint8_t number, AtaReading& reading) {
    if (qw_ata_word(page.data(), 0) != 0x0001 || page[2] != number) return false;
    // Each statistic is a quadword whose top byte holds its flags.
    const auto statistic = [&](std::size_t offset) -> std::optional<std::uint64_t> {
        const std::uint8_t flags = page[offset + 7];
        const bool supported = (flags & 0x80) != 0;
        const bool valid = (flags & 0x40) != 0;
        if (!supported || !valid) return std::nullopt;
        return littleEndian(page.data() + offset, 6);
    };
    switch (number) {
        case 1:
            if (const auto v = statistic(0x10)) reading.powerOnHours = *v & 0xFFFFFFFFu;
            break;
        case 5:
            if (const auto v = statistic(0x08))
                reading.temperatureCelsius = static_cast<std::int8_t>(*v & 0xFF);
            break;
        case 7:
            if (const auto v = statistic(0x08))
                reading.percentageUsed = static_cast<std::uint8_t>(*v & 0xFF);
            break;
        default:
            return false;
    }
    return true;
}

AtaSelfTestCapability selfTestCapability(Page data) {
    qw_self_test_info info{};
    qw_ata_self_test_facts(data.data(), &info);
    AtaSelfTestCapability capability;
    capability.offered = info.supported != 0;
    capability.executionStatus = data[363];
    capability.shortMinutes = info.short_minutes;
    capability.extendedMinutes = info.extended_minutes;
    return capability;
}

std::optional<AtaReading> decode(const qw_ata_pages& pages) {
    if ((pages.present & QW_ATA_HAS_IDENTIFY) == 0) return std::nullopt;
    const auto identity = decodeIdentify(Page(pages.identify, QW_ATA_PAGE_SIZE));
    if (!identity) return std::nullopt;

    AtaReading reading;
    reading.model = identity->model;
    reading.serial = identity->serial;
    reading.firmware = identity->firmware;
    reading.sectors = identity->sectors;
    reading.rotationRate = identity->rotationRate;
    switch (pages.smart_status) {
        case QW_ATA_STATUS_PASSED:
            reading.status = AtaSmartStatus::passed;
            break;
        case QW_ATA_STATUS_FAILING:
            reading.status = AtaSmartStatus::failing;
            break;
        default:
            reading.status = AtaSmartStatus::unknown;
            break;
    }

    std::optional<std::vector<AtaAttribute>> attributes;
    if (pages.present & QW_ATA_HAS_SMART_DATA) {
        const Page data(pages.smart_data, QW_ATA_PAGE_SIZE);
        std::optional<Page> thresholds;
        if (pages.present & QW_ATA_HAS_THRESHOLDS) {
            thresholds.emplace(pages.thresholds, QW_ATA_PAGE_SIZE);
            if (!thresholdsUsable(*thresholds))
                reading.notes.push_back(AtaNote::thresholdsUnusable);
        }
        attributes = decodeAttributes(data, thresholds);
        if (attributes && !qw_ata_checksum_ok(data.data()))
            reading.notes.push_back(AtaNote::smartDataChecksum);
        // The self-test bytes are trusted as far as the table beside them is.
        if (attributes) reading.selfTests = selfTestCapability(data);
    }
    if (attributes) {
        reading.attributes = std::move(*attributes);
    } else {
        // Nothing of the disk's health was read at all: there is no reading to judge.
        if (reading.status == AtaSmartStatus::unknown) return std::nullopt;
        reading.notes.push_back(AtaNote::smartDataUnusable);
        // Thresholds without a table say nothing; their note would only confuse.
        std::erase(reading.notes, AtaNote::thresholdsUnusable);
    }

    if (pages.present & QW_ATA_HAS_SELFTEST_LOG) {
        if (const auto log = decodeSelfTestLog(Page(pages.selftest_log, QW_ATA_PAGE_SIZE))) {
            reading.newestSelfTestStatus = log->newestStatus;
            reading.selfTestFailure = log->failure;
            reading.newestSelfTest = NewestSelfTest{log->newest};
        } else {
            reading.notes.push_back(AtaNote::selfTestLogUnusable);
        }
    }
    bool statisticsUnusable = false;
    for (std::size_t i = 0; i < QW_ATA_STATISTICS_PAGES; ++i) {
        if ((pages.present & (QW_ATA_HAS_STATISTICS_1 << i)) == 0) continue;
        if (!applyDeviceStatistics(Page(pages.statistics[i], QW_ATA_PAGE_SIZE),
                                   qw_ata_statistics_page_numbers[i], reading))
            statisticsUnusable = true;
    }
    if (statisticsUnusable) reading.notes.push_back(AtaNote::statisticsUnusable);
    return reading;
}

}  // namespace quenwick::AtaPages
