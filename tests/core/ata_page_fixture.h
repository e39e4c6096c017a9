// The pages QEMU 7.2's SATA disk returned in the guest (IDENTIFY, SMART READ DATA, READ
// THRESHOLDS), changed a byte at a time where a test needs another disk, with their checksums
// made right again, and decoded by the real page decoders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../probe/ata_page_fixture.h"
#include "core/health/ata_pages.h"

namespace quenwick::testing {

class AtaPageSet {
  public:
    static AtaPageSet qemu() {
        AtaPageSet set;
        copy(ataPage("qemu-7.2-identify.hex"), set.pages_.identify);
        copy(ataPage("qemu-7.2-smart-data.hex"), set.pages_.smart_data);
        copy(ataPage("qemu-7.2-smart-thresh.hex"), set.pages_.thresholds);
        set.pages_.present = QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA | QW_ATA_HAS_THRESHOLDS;
        set.pages_.smart_status = QW_ATA_STATUS_PASSED;
        return set;
    }

    // Sets the attribute's raw value, adding it as an old-age attribute with value 100 and no
    // threshold in the first free slot when the table lacks it.
    AtaPageSet raw(std::uint8_t id, std::uint64_t raw) const {
        AtaPageSet set = *this;
        std::uint8_t* row = set.row(id);
        for (int i = 0; i < 6; ++i) row[5 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
        set.seal();
        return set;
    }
    AtaPageSet values(std::uint8_t id, std::uint8_t current, std::uint8_t worst) const {
        AtaPageSet set = *this;
        std::uint8_t* row = set.row(id);
        row[3] = current;
        row[4] = worst;
        set.seal();
        return set;
    }
    AtaPageSet threshold(std::uint8_t id, std::uint8_t threshold) const {
        AtaPageSet set = *this;
        set.row(id);
        for (int slot = 0; slot < 30; ++slot) {
            std::uint8_t* entry = set.pages_.thresholds + 2 + slot * 12;
            if (entry[0] == id || entry[0] == 0) {
                entry[0] = id;
                entry[1] = threshold;
                break;
            }
        }
        set.seal();
        return set;
    }
    AtaPageSet status(int smartStatus) const {
        AtaPageSet set = *this;
        set.pages_.smart_status = smartStatus;
        return set;
    }
    // A self-test log whose only (and so newest) entry has this status nibble.
    AtaPageSet selfTest(std::uint8_t statusNibble) const {
        AtaPageSet set = *this;
        std::uint8_t* log = set.pages_.selftest_log;
        std::fill(log, log + QW_ATA_PAGE_SIZE, 0);
        log[0] = 1;                                             // revision
        log[2] = 2;                                             // extended off-line test
        log[3] = static_cast<std::uint8_t>(statusNibble << 4);  // status, 0 % remaining
        log[4] = 0x34;                                          // power-on hours 0x1234
        log[5] = 0x12;
        log[508] = 1;  // the newest entry is the first
        set.pages_.present |= QW_ATA_HAS_SELFTEST_LOG;
        set.seal();
        return set;
    }

    // A self-test log holding these entries, oldest first, the last one the newest.
    struct SelfTestEntry {
        std::uint8_t test;  // 1 short, 2 extended, ...
        std::uint8_t status;
        std::uint16_t hours;
    };
    AtaPageSet selfTests(const std::vector<SelfTestEntry>& entries) const {
        AtaPageSet set = *this;
        std::uint8_t* log = set.pages_.selftest_log;
        std::fill(log, log + QW_ATA_PAGE_SIZE, 0);
        log[0] = 1;
        for (std::size_t i = 0; i < entries.size() && i < 21; ++i) {
            std::uint8_t* entry = log + 2 + i * 24;
            entry[0] = entries[i].test;
            entry[1] = static_cast<std::uint8_t>(entries[i].status << 4);
            entry[2] = static_cast<std::uint8_t>(entries[i].hours & 0xFF);
            entry[3] = static_cast<std::uint8_t>(entries[i].hours >> 8);
        }
        log[508] = static_cast<std::uint8_t>(std::min<std::size_t>(entries.size(), 21));
        set.pages_.present |= QW_ATA_HAS_SELFTEST_LOG;
        set.seal();
        return set;
    }
    // Sets bytes of the SMART data page (offset, value) and makes its checksum right again.
    AtaPageSet smartData(std::initializer_list<std::pair<int, std::uint8_t>> bytes) const {
        AtaPageSet set = *this;
        for (const auto& [offset, value] : bytes) set.pages_.smart_data[offset] = value;
        set.seal();
        return set;
    }
    // Changes the pages directly (a byte broken, a page dropped); nothing is sealed again.
    template <typename Change>
    AtaPageSet changed(Change change) const {
        AtaPageSet set = *this;
        change(set.pages_);
        return set;
    }
    const qw_ata_pages& pages() const { return pages_; }

    // The reading as the scanner would get it; a failed decode fails the test.
    AtaReading decode() const {
        const auto reading = AtaPages::decode(pages_);
        EXPECT_TRUE(reading) << "the fixture pages did not decode";
        return reading.value_or(AtaReading{});
    }

  private:
    static void copy(const Page& from, std::uint8_t* to) {
        std::copy(from.begin(), from.end(), to);
    }
    // The data page's row for the id, made in the first free slot when missing.
    std::uint8_t* row(std::uint8_t id) {
        for (int slot = 0; slot < 30; ++slot) {
            std::uint8_t* r = pages_.smart_data + 2 + slot * 12;
            if (r[0] == id) return r;
        }
        for (int slot = 0; slot < 30; ++slot) {
            std::uint8_t* r = pages_.smart_data + 2 + slot * 12;
            if (r[0] != 0) continue;
            r[0] = id;
            r[1] = 0x32;  // updated online, event count: old-age
            r[3] = r[4] = 100;
            return r;
        }
        ADD_FAILURE() << "no free attribute slot";
        return pages_.smart_data + 2;
    }
    void seal() {
        for (std::uint8_t* page : {pages_.smart_data, pages_.thresholds, pages_.selftest_log}) {
            Page p;
            std::copy(page, page + QW_ATA_PAGE_SIZE, p.begin());
            copy(withChecksum(p), page);
        }
    }

    qw_ata_pages pages_{};
};

}  // namespace quenwick::testing
