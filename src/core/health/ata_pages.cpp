#include "core/health/ata_pages.h"

#include "core/disks/device_text.h"

namespace quenwick::AtaPages {

namespace {

constexpr std::size_t kAttributeSlots = 30;
constexpr std::size_t kSlotSize = 12;
constexpr std::size_t kTableStart = 2;
constexpr std::size_t kSelfTestEntries = 21;
constexpr std::size_t kSelfTestEntrySize = 24;
constexpr std::size_t kSelfTestNewest = 508;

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

std::optional<std::vector<AtaAttribute>> decodeAttributes(Page data,
                                                          std::optional<Page> thresholds) {
    if (!qw_ata_checksum_ok(data.data()) || qw_ata_word(data.data(), 0) == 0) return std::nullopt;
    if (thresholds && !qw_ata_checksum_ok(thresholds->data())) return std::nullopt;
    std::vector<AtaAttribute> table;
    for (std::size_t slot = 0; slot < kAttributeSlots; ++slot) {
        const std::uint8_t* row = data.data() + kTableStart + slot * kSlotSize;
        if (row[0] == 0) continue;
        AtaAttribute a;
        a.id = row[0];
        a.flags = static_cast<std::uint16_t>(row[1] | (row[2] << 8));
        a.current = row[3];
        a.worst = row[4];
        a.raw = littleEndian(row + 5, 6);
        // By id, not by slot: the two tables need not list the attributes in the same order.
        if (thresholds && !qw_ata_page_all_zero(thresholds->data())) {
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
    if (!qw_ata_checksum_ok(log.data()) || qw_ata_page_all_zero(log.data())) return std::nullopt;
    const std::uint8_t newest = log[kSelfTestNewest];
    if (newest > kSelfTestEntries) return std::nullopt;
    SelfTestLog result;
    if (newest != 0) {
        const std::uint8_t* entry = log.data() + kTableStart + (newest - 1) * kSelfTestEntrySize;
        result.newestStatus = static_cast<std::uint8_t>(entry[1] >> 4);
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

std::optional<AtaReading> decode(const qw_ata_pages& pages) {
    if ((pages.present & QW_ATA_HAS_IDENTIFY) == 0 || (pages.present & QW_ATA_HAS_SMART_DATA) == 0)
        return std::nullopt;
    const auto identity = decodeIdentify(Page(pages.identify, QW_ATA_PAGE_SIZE));
    if (!identity) return std::nullopt;
    std::optional<Page> thresholds;
    if (pages.present & QW_ATA_HAS_THRESHOLDS)
        thresholds.emplace(pages.thresholds, QW_ATA_PAGE_SIZE);
    auto attributes = decodeAttributes(Page(pages.smart_data, QW_ATA_PAGE_SIZE), thresholds);
    if (!attributes) return std::nullopt;

    AtaReading reading;
    reading.model = identity->model;
    reading.serial = identity->serial;
    reading.firmware = identity->firmware;
    reading.sectors = identity->sectors;
    reading.rotationRate = identity->rotationRate;
    reading.attributes = std::move(*attributes);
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
    if (pages.present & QW_ATA_HAS_SELFTEST_LOG) {
        const auto log = decodeSelfTestLog(Page(pages.selftest_log, QW_ATA_PAGE_SIZE));
        if (!log) return std::nullopt;
        reading.newestSelfTestStatus = log->newestStatus;
    }
    for (std::size_t i = 0; i < QW_ATA_STATISTICS_PAGES; ++i) {
        if ((pages.present & (QW_ATA_HAS_STATISTICS_1 << i)) == 0) continue;
        if (!applyDeviceStatistics(Page(pages.statistics[i], QW_ATA_PAGE_SIZE),
                                   qw_ata_statistics_page_numbers[i], reading))
            return std::nullopt;
    }
    return reading;
}

}  // namespace quenwick::AtaPages
