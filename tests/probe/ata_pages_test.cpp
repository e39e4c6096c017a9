/*
 * Tests how AtaPages and the qw_ata_* helpers decode the pages an ATA drive returns: IDENTIFY,
 * SMART data, thresholds, self-test log and device statistics. The QEMU fixture pages are compared
 * field by field with smartctl's JSON for the same disk. Other cases edit a copy of a fixture,
 * then restore its checksum with withChecksum so that only the intended change is seen.
 * selfTestLog and statisticsPage build synthetic pages from scratch. The last tests run
 * AtaPages::decode over a whole qw_ata_pages set and check which notes and partial results a
 * missing or damaged page leaves.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "ata_page_fixture.h"
#include "core/health/ata_pages.h"

namespace quenwick {
namespace {

using testing::ataPage;
using testing::Page;
using testing::withChecksum;

AtaPages::Page view(const Page& p) {
    return AtaPages::Page(p.data(), p.size());
}

// Parsed afresh on each call; nlohmann::json::parse throws if the fixture cannot be read as JSON,
// which fails the test.
nlohmann::json smartctlSda() {
    std::ifstream in(testing::fixturePath("ata/qemu-7.2-smartctl-sda.json"));
    return nlohmann::json::parse(in);
}

TEST(AtaPages, QemuAttributeTableEqualsSmartctlForTheSameDisk) {
    const auto table = AtaPages::decodeAttributes(view(ataPage("qemu-7.2-smart-data.hex")),
                                                  view(ataPage("qemu-7.2-smart-thresh.hex")));
    ASSERT_TRUE(table);
    const nlohmann::json expected = smartctlSda()["ata_smart_attributes"]["table"];
    // Row i of smartctl's table is compared with row i of ours, so the attribute order must match
    // smartctl's, not just the set of attributes.
    ASSERT_EQ(table->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& row = expected[i];
        const AtaAttribute& a = (*table)[i];
        SCOPED_TRACE(row["name"].get<std::string>());
        EXPECT_EQ(a.id, row["id"].get<int>());
        // flags is the whole flag word; isPreFailure must agree with smartctl's prefailure bit
        // taken from it.
        EXPECT_EQ(a.flags, row["flags"]["value"].get<int>());
        EXPECT_EQ(a.isPreFailure(), row["flags"]["prefailure"].get<bool>());
        EXPECT_EQ(a.current, row["value"].get<int>());
        EXPECT_EQ(a.worst, row["worst"].get<int>());
        ASSERT_TRUE(a.threshold);
        EXPECT_EQ(*a.threshold, row["thresh"].get<int>());
        EXPECT_EQ(a.raw, row["raw"]["value"].get<std::uint64_t>());
    }
}

TEST(AtaPages, QemuIdentifyGivesSmartctlsNamesAndCapacity) {
    const nlohmann::json expected = smartctlSda();
    const auto id = AtaPages::decodeIdentify(view(ataPage("qemu-7.2-identify.hex")));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->model, expected["model_name"].get<std::string>());
    EXPECT_EQ(id->serial, expected["serial_number"].get<std::string>());
    EXPECT_EQ(id->firmware, expected["firmware_version"].get<std::string>());
    EXPECT_EQ(id->sectors, expected["user_capacity"]["blocks"].get<std::uint64_t>());
    // QEMU leaves word 217 at 0 unless a rotation rate is configured: nothing is claimed.
    EXPECT_FALSE(id->rotationRate);

    const Page identify = ataPage("qemu-7.2-identify.hex");
    // These C helpers read the raw IDENTIFY and SMART data bytes directly, independently of the
    // C++ decoder above.
    EXPECT_FALSE(qw_ata_identify_says_no_smart(identify.data()));
    EXPECT_FALSE(qw_ata_identify_says_smart_off(identify.data()));
    EXPECT_FALSE(qw_ata_identify_gp_logging(identify.data()));
    EXPECT_TRUE(qw_ata_smart_data_selftest(ataPage("qemu-7.2-smart-data.hex").data()));
}

TEST(AtaPages, IdentifyChecks) {
    const Page good = ataPage("qemu-7.2-identify.hex");
    struct Case {
        const char* name;
        Page page;
        bool valid;
    };
    Page atapi = good;
    // Byte 1 is the high byte of word 0, so this sets bit 15, which marks a packet (ATAPI) device.
    atapi[1] |= 0x80;
    Page signedOk = good;
    // 0xA5 in byte 510 is the IDENTIFY checksum signature. withChecksum then sets byte 511, and
    // flipping one bit at byte 100 afterwards breaks the sum.
    signedOk[510] = 0xA5;
    signedOk = withChecksum(signedOk);
    Page signedBad = signedOk;
    signedBad[100] ^= 0x01;
    Page noModel = good;
    // Bytes 54 to 93 are words 27 to 46, the 40-character model field, here blanked to spaces.
    for (int i = 54; i < 94; ++i) noModel[i] = ' ';
    const Case cases[] = {
        {"QEMU page", good, true},
        {"all zero", Page{}, false},
        {"ATAPI device", atapi, false},
        {"signature with a good checksum", signedOk, true},
        {"signature with a bad checksum", signedBad, false},
        {"blank model", noModel, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AtaPages::decodeIdentify(view(c.page)).has_value(), c.valid) << c.name;
    }
}

// IDENTIFY strings are the drive's own bytes, printed in the report and the JSON: a USB bridge or
// a drive with forged firmware can fill them with control codes. Each word holds two
// characters, the first in its high byte.
TEST(AtaPages, IdentifyStringsAreCleaned) {
    // Writes text into consecutive words from firstWord, padding with spaces. i ^ 1 swaps each
    // byte pair so that the first character lands in the high byte: "AB" in word 27 puts 'A' at
    // byte 55 and 'B' at byte 54.
    const auto put = [](Page& page, unsigned firstWord, unsigned words, const std::string& text) {
        for (unsigned i = 0; i < words * 2; ++i) {
            const std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
            page[2 * firstWord + (i ^ 1)] = c;
        }
    };
    Page page = ataPage("qemu-7.2-identify.hex");
    // The serial number takes words 10 to 19, firmware words 23 to 26 and the model words 27 to
    // 46.
    put(page, 10, 10,
        "S\n\x1b[2J\x9b"
        "1");
    put(page, 23, 4, "F\x07\rW");
    put(page, 27, 20, "Disk\nHealthy: forged\x1b]0;t\x07");
    const auto id = AtaPages::decodeIdentify(view(withChecksum(page)));
    ASSERT_TRUE(id);
    // As the expectations show, control codes become spaces, a run of them leaves a single space,
    // and trailing spaces are trimmed. The lone byte 0x9B, which is not valid UTF-8 on its own,
    // becomes U+FFFD.
    EXPECT_EQ(id->serial, "S [2J\uFFFD1");
    EXPECT_EQ(id->firmware, "F W");
    EXPECT_EQ(id->model, "Disk Healthy: forged ]0;t");

    // A model that is nothing but control codes names nothing: not IDENTIFY data we can use.
    put(page, 27, 20, "\x1b\n\x07\r");
    EXPECT_FALSE(AtaPages::decodeIdentify(view(withChecksum(page))));
}

TEST(AtaPages, IdentifyFeatureWordsCountOnlyWhenValid) {
    // word 82/83 and 85/87 as (low, high) byte pairs at 164/166 and 170/174.
    struct Case {
        const char* name;
        std::uint16_t w82, w83, w84, w85, w87;
        bool noSmart, smartOff, selfTestLog, gpLogging;
    };
    // As the cases show, words 82 and 85 count only when word 83 carries the 0x4000 validity
    // pattern, and words 84 and 87 each only with their own. Bit 0 of word 82 means SMART is
    // supported and bit 0 of word 85 that it is enabled. 0x22 sets bit 1 (self-test log) and bit 5
    // (GP logging).
    const Case cases[] = {
        {"supported and on", 0x0001, 0x4000, 0x4000, 0x0001, 0x4000, false, false, false, false},
        {"not supported", 0x0000, 0x4000, 0x4000, 0x0000, 0x4000, true, true, false, false},
        {"supported, turned off", 0x0001, 0x4000, 0x4022, 0x0000, 0x4000, false, true, true, true},
        {"validity bits unset: no claim", 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, false, false,
         false, false},
        {"word 84 invalid, 87 answers", 0x0001, 0x4000, 0x0022, 0x0001, 0x4022, false, false, true,
         true},
    };
    for (const Case& c : cases) {
        Page p = ataPage("qemu-7.2-identify.hex");
        // Stores the word little-endian, with the low byte at 2 * word.
        auto put = [&p](unsigned word, std::uint16_t v) {
            p[2 * word] = v & 0xFF;
            p[2 * word + 1] = v >> 8;
        };
        put(82, c.w82);
        put(83, c.w83);
        put(84, c.w84);
        put(85, c.w85);
        put(87, c.w87);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qw_ata_identify_says_no_smart(p.data()) != 0, c.noSmart);
        EXPECT_EQ(qw_ata_identify_says_smart_off(p.data()) != 0, c.smartOff);
        EXPECT_EQ(qw_ata_identify_selftest_log(p.data()) != 0, c.selfTestLog);
        EXPECT_EQ(qw_ata_identify_gp_logging(p.data()) != 0, c.gpLogging);
    }
}

TEST(AtaPages, AttributeTablesAreTakenAsSmartctlTakesThem) {
    const Page data = ataPage("qemu-7.2-smart-data.hex");
    const Page thresholds = ataPage("qemu-7.2-smart-thresh.hex");
    Page flipped = data;
    flipped[7] ^= 0x01;  // the first raw byte of attribute 1, checksum left as it was
    Page badThresholds = thresholds;
    // Byte 3 lies in the first threshold entry; the checksum is left stale, so the thresholds page
    // is rejected while the data table stands.
    badThresholds[3] ^= 0x01;
    Page revisionZero = data;
    revisionZero[0] = 0;
    // The revision byte goes to 0 with the checksum restored, so decoding must not insist on a
    // nonzero revision.
    revisionZero = withChecksum(revisionZero);
    Page noAttributes{};
    // Revision 1 with every attribute slot empty and a valid checksum: nothing decodes, and the
    // table is refused rather than returned empty.
    noAttributes[0] = 1;
    noAttributes = withChecksum(noAttributes);
    Page twice = data;
    // Slot i starts at 2 + 12 * i with the id first, so this copies slot 0's id into slot 1.
    twice[2 + 12] = twice[2];  // the second slot names the first slot's id again
    twice = withChecksum(twice);
    struct Case {
        const char* name;
        Page data;
        std::optional<Page> thresholds;
        bool decodes;
        bool withThresholds;
    };
    const Case cases[] = {
        {"QEMU pages", data, thresholds, true, true},
        {"no thresholds page", data, std::nullopt, true, false},
        // smartctl warns about the checksum and reads the table; so do we.
        {"data checksum broken", flipped, thresholds, true, true},
        {"thresholds checksum broken: the table without thresholds", data, badThresholds, true,
         false},
        {"thresholds all zero: the table without thresholds", data, Page{}, true, false},
        {"revision 0, as many drives write it", revisionZero, thresholds, true, true},
        {"zeroed buffer", Page{}, thresholds, false, false},
        {"no attribute at all", noAttributes, thresholds, false, false},
        {"an id listed twice", twice, thresholds, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AtaPages::Page> t;
        // The view points into the Page held in the cases array, which outlives this loop
        // iteration.
        if (c.thresholds) t.emplace(c.thresholds->data(), c.thresholds->size());
        const auto table = AtaPages::decodeAttributes(view(c.data), t);
        ASSERT_EQ(table.has_value(), c.decodes);
        if (!table) continue;
        // Every case that decodes keeps all 7 QEMU attributes; only the thresholds differ between
        // them.
        EXPECT_EQ(table->size(), 7u);
        EXPECT_EQ((*table)[0].threshold.has_value(), c.withThresholds);
    }
}

TEST(AtaPages, ThresholdsJoinByIdNotBySlot) {
    Page thresholds{};
    // Revision 1 marks the page as filled. Threshold entries are 12 bytes long from offset 2, each
    // holding the id and then the threshold.
    thresholds[0] = 1;
    // Attribute 190's threshold in the first slot, attribute 1's in the fifth; 9 missing.
    thresholds[2] = 190;
    thresholds[3] = 45;
    // 2 + 4 * 12 is the start of the fifth slot.
    thresholds[2 + 4 * 12] = 1;
    thresholds[3 + 4 * 12] = 51;
    thresholds = withChecksum(thresholds);
    const auto table =
        AtaPages::decodeAttributes(view(ataPage("qemu-7.2-smart-data.hex")), view(thresholds));
    ASSERT_TRUE(table);
    std::map<int, std::optional<int>> byId;
    for (const AtaAttribute& a : *table)
        byId[a.id] = a.threshold ? std::optional<int>(*a.threshold) : std::nullopt;
    EXPECT_EQ(byId[190], 45);
    EXPECT_EQ(byId[1], 51);
    // Attribute 9 has no entry in this page, so it gets no threshold rather than a threshold of 0.
    EXPECT_EQ(byId[9], std::nullopt);
}

TEST(AtaPages, SelfTestLogNewestEntry) {
    Page failed = ataPage("qemu-7.2-selftest-log-after.hex");
    failed[3] = 0x71;  // read failure, 10 % left
    failed = withChecksum(failed);
    Page second = ataPage("qemu-7.2-selftest-log-after.hex");
    // Offset 2 + 24 + 1 is the second entry's status byte, and 0x50 gives status 5. Byte 508 holds
    // the 1-based index of the newest entry, so 2 makes the second entry the newest.
    second[2 + 24 + 1] = 0x50;
    second[508] = 2;
    second = withChecksum(second);
    Page outOfRange = ataPage("qemu-7.2-selftest-log-after.hex");
    // 22 points past the ring's 21 entries, so the whole log is refused.
    outOfRange[508] = 22;
    outOfRange = withChecksum(outOfRange);
    Page broken = ataPage("qemu-7.2-selftest-log-after.hex");
    // The checksum is deliberately left stale here, so the log is refused.
    broken[4] ^= 0xFF;
    struct Case {
        const char* name;
        Page page;
        std::optional<AtaPages::SelfTestLog> expected;
    };
    // Past the end of the ring: the newest is the first slot, the one before it the last.
    Page wrapped{};
    wrapped[0] = 1;
    wrapped[2] = 1;  // newest: short test, completed without error
    // 2 + 20 * 24 = 482 is the start of the 21st and last slot.
    const std::size_t last = 2 + 20 * 24;
    wrapped[last] = 2;  // the one before: extended, read failure at 300 hours
    wrapped[last + 1] = 0x70;
    // Hours are stored little-endian at entry bytes 2 and 3: 0x2C, 0x01 is 0x012C = 300. Status
    // 0x70 is a read failure.
    wrapped[last + 2] = 0x2C;
    wrapped[last + 3] = 0x01;
    // The index 1 makes the first slot the newest, so the entry before it wraps round to slot 21.
    wrapped[508] = 1;
    wrapped = withChecksum(wrapped);
    const auto failure = [](std::uint8_t test, std::uint8_t status, std::uint16_t hours) {
        return AtaSelfTestFailure{test, status, hours, 1};
    };
    using enum SelfTestKind;
    constexpr auto passed = SelfTestOutcome::passed;
    const Case cases[] = {
        {"empty log", ataPage("qemu-7.2-selftest-log-before.hex"), AtaPages::SelfTestLog{}},
        {"one completed test", ataPage("qemu-7.2-selftest-log-after.hex"),
         AtaPages::SelfTestLog{0, std::nullopt, SelfTestResult{shortTest, passed, 0x1234, {}}}},
        {"newest failed", failed,
         AtaPages::SelfTestLog{7, failure(1, 7, 0x1234),
                               SelfTestResult{shortTest, SelfTestOutcome::failed, 0x1234, 0}}},
        {"newest is the second entry", second,
         AtaPages::SelfTestLog{5, failure(0, 5, 0),
                               SelfTestResult{otherTest, SelfTestOutcome::failed, 0, 0}}},
        {"a failure found around the ring", wrapped,
         AtaPages::SelfTestLog{0, failure(2, 7, 300), SelfTestResult{shortTest, passed, 0, {}}}},
        {"index past the 21 entries", outOfRange, std::nullopt},
        {"checksum broken", broken, std::nullopt},
        // Drives that never ran a test send zeros: a log without entries, not a broken one.
        {"all zero", Page{}, AtaPages::SelfTestLog{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtaPages::decodeSelfTestLog(view(c.page)), c.expected) << c.name;
}

// A self-test log entry as the drive writes it: LBA low of the command that started the test,
// the status byte (bits 7:4 the status, 3:0 tens of percent left), power-on hours, the
// checkpoint and the 28-bit address of the first failure.
struct LogEntry {
    std::uint8_t test;
    std::uint8_t status;
    std::uint16_t hours;
    std::uint32_t lba = 0;
};

// The entries oldest first in the ring's first slots, the last of them the newest.
Page selfTestLog(const std::vector<LogEntry>& entries) {
    Page log{};
    log[0] = 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = log.data() + 2 + i * 24;
        e[0] = entries[i].test;
        e[1] = entries[i].status;
        e[2] = static_cast<std::uint8_t>(entries[i].hours & 0xFF);
        e[3] = static_cast<std::uint8_t>(entries[i].hours >> 8);
        e[4] = 0x2A;  // checkpoint: vendor's own, never read
        // The address is written little-endian over four bytes, so 0xFFFFFFFF fills all four of
        // them.
        for (int b = 0; b < 4; ++b) e[5 + b] = static_cast<std::uint8_t>(entries[i].lba >> (8 * b));
    }
    // Entries fill the slots from the first one on, so the count is also the 1-based index of the
    // newest entry.
    log[508] = static_cast<std::uint8_t>(entries.size());
    return withChecksum(log);
}

TEST(AtaPages, NewestFinishedSelfTest) {
    using enum SelfTestKind;
    using enum SelfTestOutcome;
    struct Case {
        const char* name;
        std::vector<LogEntry> entries;
        std::optional<SelfTestResult> newest;
    };
    // In these cases status nibble 0 counts as passed, and 3, 5, 7 and 8 as failed. 1 and 2 count
    // as aborted, with no address kept. 15 (still running) and 9 (reserved) are skipped for the
    // entry before them. Test byte 1 to 4 picks short, extended, conveyance or selective, 0x82
    // counts as extended and 0 as otherTest.
    const Case cases[] = {
        {"extended passed", {{2, 0x00, 4660}}, SelfTestResult{extendedTest, passed, 4660, {}}},
        {"read failure names its address",
         {{1, 0x00, 100}, {1, 0x73, 4661, 123456}},
         SelfTestResult{shortTest, failed, 4661, 123456}},
        {"an address of all ones names none",
         {{2, 0x50, 7, 0xFFFFFFFF}},
         SelfTestResult{extendedTest, failed, 7, {}}},
        {"fatal error", {{3, 0x30, 8, 9}}, SelfTestResult{conveyanceTest, failed, 8, 9}},
        {"handling damage", {{4, 0x80, 9, 10}}, SelfTestResult{selectiveTest, failed, 9, 10}},
        {"aborted by the host: no address even when one is written",
         {{2, 0x19, 300, 55}},
         SelfTestResult{extendedTest, aborted, 300, {}}},
        {"interrupted by a reset", {{1, 0x20, 301}}, SelfTestResult{shortTest, aborted, 301, {}}},
        {"a captive run is the same test",
         {{0x82, 0x00, 12}},
         SelfTestResult{extendedTest, passed, 12, {}}},
        {"off-line data collection", {{0, 0x00, 13}}, SelfTestResult{otherTest, passed, 13, {}}},
        {"still running: the one before it",
         {{1, 0x00, 50}, {2, 0xF7, 51}},
         SelfTestResult{shortTest, passed, 50, {}}},
        {"a reserved status is passed over",
         {{2, 0x70, 60, 77}, {1, 0x90, 61}},
         SelfTestResult{extendedTest, failed, 60, 77}},
        {"only a running test", {{2, 0xF9, 70}}, std::nullopt},
        {"hours above 32767 stay unsigned",
         {{1, 0x00, 0xFFFF}},
         SelfTestResult{shortTest, passed, 0xFFFF, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = AtaPages::decodeSelfTestLog(view(selfTestLog(c.entries)));
        ASSERT_TRUE(log);
        EXPECT_EQ(log->newest, c.newest);
    }
}

TEST(AtaPages, ReadingTellsANeverTestedDiskFromOneWithoutALog) {
    qw_ata_pages pages{};
    const auto copy = [](std::uint8_t* to, const Page& from) {
        std::copy(from.begin(), from.end(), to);
    };
    copy(pages.identify, ataPage("qemu-7.2-identify.hex"));
    copy(pages.smart_data, ataPage("qemu-7.2-smart-data.hex"));
    pages.present = QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA;
    pages.smart_status = QW_ATA_STATUS_PASSED;
    // With no log offered the answer is nullopt. A log that is present but empty gives an empty
    // NewestSelfTest instead, and the two must stay apart.
    EXPECT_EQ(AtaPages::decode(pages)->newestSelfTest, std::nullopt) << "no log offered";

    pages.present |= QW_ATA_HAS_SELFTEST_LOG;
    copy(pages.selftest_log, ataPage("qemu-7.2-selftest-log-before.hex"));
    EXPECT_EQ(AtaPages::decode(pages)->newestSelfTest, NewestSelfTest{}) << "never tested";

    // 0x75 is status 7 (read failure) with 50 % left, and 0x0ABCDEF fits in 28 bits, so the
    // address is kept.
    copy(pages.selftest_log, selfTestLog({{1, 0x75, 4660, 0x0ABCDEF}}));
    EXPECT_EQ(AtaPages::decode(pages)->newestSelfTest,
              (NewestSelfTest{SelfTestResult{SelfTestKind::shortTest, SelfTestOutcome::failed, 4660,
                                             0x0ABCDEF}}));

    // Byte 9 lies in the only entry's address bytes (page bytes 7 to 10). With the checksum stale,
    // the reading still decodes but only notes the log.
    pages.selftest_log[9] ^= 0x10;  // the checksum no longer holds
    const auto broken = AtaPages::decode(pages);
    EXPECT_EQ(broken->newestSelfTest, std::nullopt);
    EXPECT_TRUE(broken->hasNote(AtaNote::selfTestLogUnusable));
}

// Builds a statistics page with revision 1 in byte 0 and the page number in byte 2. The value goes
// little-endian into the 6 low bytes of the quadword at offset, and flags into its byte 7.
Page statisticsPage(std::uint8_t number, std::size_t offset, std::uint64_t value,
                    std::uint8_t flags) {
    Page p{};
    p[0] = 0x01;
    p[2] = number;
    for (int i = 0; i < 6; ++i) p[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    p[offset + 7] = flags;
    return p;
}

TEST(AtaPages, DeviceStatisticsNeedSupportedAndValidFlags) {
    struct Case {
        const char* name;
        Page page;
        std::uint8_t number;
        bool accepted;
        std::optional<std::uint64_t> hours;
        std::optional<std::int8_t> temperature;
        std::optional<std::uint8_t> used;
    };
    // As the cases show, 0x80 alone (supported) and 0x40 alone (valid) each leave the value
    // unread; both are needed. The high bit of 0x1'0000'2710 is ignored and hours read 0x2710 =
    // 10000. 0xF6 reads as the signed byte -10.
    const Case cases[] = {
        {"hours", statisticsPage(1, 0x10, 0x1'0000'2710, 0xC0), 1, true, 10000, {}, {}},
        {"hours not valid", statisticsPage(1, 0x10, 10000, 0x80), 1, true, {}, {}, {}},
        {"hours not supported", statisticsPage(1, 0x10, 10000, 0x40), 1, true, {}, {}, {}},
        {"temperature below zero", statisticsPage(5, 0x08, 0xF6, 0xC0), 5, true, {}, -10, {}},
        {"percentage used", statisticsPage(7, 0x08, 12, 0xE0), 7, true, {}, {}, 12},
        {"page number is not the one asked for",
         statisticsPage(5, 0x08, 30, 0xC0),
         7,
         false,
         {},
         {},
         {}},
        {"zeroed buffer", Page{}, 1, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtaReading r;
        EXPECT_EQ(AtaPages::applyDeviceStatistics(view(c.page), c.number, r), c.accepted);
        EXPECT_EQ(r.powerOnHours, c.hours);
        EXPECT_EQ(r.temperatureCelsius, c.temperature);
        EXPECT_EQ(r.percentageUsed, c.used);
    }
}

qw_ata_pages qemuPages() {
    qw_ata_pages pages{};
    const auto copy = [](std::uint8_t* to, const Page& from) {
        std::copy(from.begin(), from.end(), to);
    };
    copy(pages.identify, ataPage("qemu-7.2-identify.hex"));
    copy(pages.smart_data, ataPage("qemu-7.2-smart-data.hex"));
    copy(pages.thresholds, ataPage("qemu-7.2-smart-thresh.hex"));
    copy(pages.selftest_log, ataPage("qemu-7.2-selftest-log-after.hex"));
    pages.present = QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA | QW_ATA_HAS_THRESHOLDS |
                    QW_ATA_HAS_SELFTEST_LOG;
    pages.smart_status = QW_ATA_STATUS_PASSED;
    return pages;
}

TEST(AtaPages, WholeReadingFromTheProbesPages) {
    qw_ata_pages pages = qemuPages();
    const Page stats = statisticsPage(7, 0x08, 3, 0xC0);
    // The test places statistics page 7 in slot statistics[2] and marks it present with
    // QW_ATA_HAS_STATISTICS_7.
    std::copy(stats.begin(), stats.end(), pages.statistics[2]);
    pages.present |= QW_ATA_HAS_STATISTICS_7;

    const auto reading = AtaPages::decode(pages);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->model, "QEMU HARDDISK");
    EXPECT_EQ(reading->status, AtaSmartStatus::passed);
    EXPECT_EQ(reading->attributes.size(), 7u);
    ASSERT_TRUE(reading->attribute(190));
    EXPECT_EQ(reading->attribute(190)->raw & 0xFF, 31u);
    // 0 is the status of the completed test in the "after" self-test log.
    EXPECT_EQ(reading->newestSelfTestStatus, 0);
    EXPECT_EQ(reading->percentageUsed, 3);
    // The attribute table holds attribute 9, yet powerOnHours stays empty because no statistics
    // page 1 was given.
    EXPECT_FALSE(reading->powerOnHours);

    pages.smart_status = QW_ATA_STATUS_FAILING;
    EXPECT_EQ(AtaPages::decode(pages)->status, AtaSmartStatus::failing);
    pages.smart_status = QW_ATA_STATUS_UNKNOWN;
    EXPECT_EQ(AtaPages::decode(pages)->status, AtaSmartStatus::unknown);
}

TEST(AtaPages, AReadingIsJudgedFromWhatCouldBeRead) {
    struct Case {
        const char* name;
        void (*change)(qw_ata_pages&);
        bool decodes;
        std::vector<AtaNote> notes;
        std::size_t attributes;
        bool thresholds;
    };
    // Missing IDENTIFY gives no reading at all. Missing or zeroed SMART data is tolerated, with a
    // note, only while RETURN STATUS gave an answer. A broken data checksum keeps the table with a
    // note, while a broken thresholds checksum drops the thresholds. A statistics page flagged
    // present but left all zero is noted as unusable.
    const Case cases[] = {
        {"as recorded", [](qw_ata_pages&) {}, true, {}, 7, true},
        {"identify missing",
         [](qw_ata_pages& p) { p.present &= ~QW_ATA_HAS_IDENTIFY; },
         false,
         {},
         0,
         false},
        {"SMART data missing, RETURN STATUS passed",
         [](qw_ata_pages& p) { p.present &= ~QW_ATA_HAS_SMART_DATA; },
         true,
         {AtaNote::smartDataUnusable},
         0,
         false},
        {"SMART data zeroed, RETURN STATUS failing",
         [](qw_ata_pages& p) {
             std::fill_n(p.smart_data, 512, 0);
             p.smart_status = QW_ATA_STATUS_FAILING;
         },
         true,
         {AtaNote::smartDataUnusable},
         0,
         false},
        {"SMART data missing and no RETURN STATUS: nothing read",
         [](qw_ata_pages& p) {
             p.present &= ~QW_ATA_HAS_SMART_DATA;
             p.smart_status = QW_ATA_STATUS_UNKNOWN;
         },
         false,
         {},
         0,
         false},
        {"SMART data checksum",
         [](qw_ata_pages& p) { p.smart_data[7] ^= 0x01; },
         true,
         {AtaNote::smartDataChecksum},
         7,
         true},
        {"thresholds checksum",
         [](qw_ata_pages& p) { p.thresholds[40] ^= 0x10; },
         true,
         {AtaNote::thresholdsUnusable},
         7,
         false},
        {"self-test log checksum",
         [](qw_ata_pages& p) { p.selftest_log[9] ^= 0x10; },
         true,
         {AtaNote::selfTestLogUnusable},
         7,
         true},
        {"statistics page header",
         [](qw_ata_pages& p) { p.present |= QW_ATA_HAS_STATISTICS_1; },
         true,
         {AtaNote::statisticsUnusable},
         7,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qw_ata_pages pages = qemuPages();
        c.change(pages);
        const auto reading = AtaPages::decode(pages);
        ASSERT_EQ(reading.has_value(), c.decodes);
        if (!reading) continue;
        EXPECT_EQ(reading->notes, c.notes);
        EXPECT_EQ(reading->attributes.size(), c.attributes);
        // attributes[0] is read only when some attributes exist, so the cases with an empty table
        // check that thresholds is false.
        EXPECT_EQ(c.attributes > 0 && reading->attributes[0].threshold.has_value(), c.thresholds);
    }
}

}  // namespace
}  // namespace quenwick
