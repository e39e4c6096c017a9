// Real drives, as smartctl printed them (tests/fixtures/pages/wild-smart/drives.txt, written by
// make_fixture.py there from public smartctl outputs of 41 drives, about half of them failing or
// damaged). Each drive's pages are rebuilt from its printed table the way a drive writes them:
// the SMART data with its printed revision (0 included), the thresholds unless smartctl printed
// "---" for all of them, the self-test log with the newest entry last in the ring, RETURN STATUS
// from the overall result, Device Statistics pages 1, 5 and 7 where printed, and checksums that
// hold. The raw bytes of values smartctl printed through a format (temperatures with min/max,
// raw16(raw16), SandForce a/b, hours+minutes) are chosen as make_fixture.py says: the bytes
// smartctl would print the same way, and where the layout cannot be known from the printout
// (which byte of a temperature holds the minimum), a choice the judging does not read.
//
// What each drive must come out as follows from what smartctl printed, not from our judge: a
// drive whose overall result is FAILED, or that has a pre-failure attribute failing now (not a
// temperature), is danger; a drive with any sign of damage (an attribute failing now or in the
// past, a reallocated, pending, offline-uncorrectable or reported-uncorrectable count above zero
// as printed, a failed self-test not superseded by a newer extended test without error) is
// caution or danger; every other drive is healthy; none is unreadable.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ata_page_fixture.h"
#include "core/health/health_judge.h"
#include "core/health/read_health.h"

namespace quenwick {
namespace {

using testing::ataPage;
using testing::Page;
using testing::withChecksum;

struct PrintedAttribute {
    unsigned id = 0, flags = 0, value = 0, worst = 0;
    std::optional<unsigned> threshold;
    std::uint64_t raw = 0;
    std::string when;  // "-", "now", "past"
    std::optional<std::uint64_t> printed;
};

struct PrintedSelfTest {
    unsigned test = 0, status = 0, remaining = 0, hours = 0;
};

struct Statistic {
    unsigned page = 0, offset = 0;
    std::uint64_t value = 0;
};

struct Drive {
    std::string file, overall;
    std::uint64_t sectors = 0;
    unsigned revision = 0;
    std::vector<PrintedAttribute> attributes;
    std::vector<PrintedSelfTest> selfTests;  // newest first
    std::vector<Statistic> statistics;
};

std::vector<Drive> drives() {
    std::ifstream in(testing::fixturePath("wild-smart/drives.txt"));
    std::vector<Drive> all;
    Drive d;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "drive") {
            d = Drive{};
            words >> d.file;
        } else if (kind == "overall") {
            words >> d.overall;
        } else if (kind == "sectors") {
            words >> d.sectors;
        } else if (kind == "revision") {
            words >> d.revision;
        } else if (kind == "attr") {
            PrintedAttribute a;
            std::string threshold, printed;
            words >> a.id >> std::hex >> a.flags >> std::dec >> a.value >> a.worst >> threshold >>
                std::hex >> a.raw >> std::dec >> a.when >> printed;
            if (threshold != "-") a.threshold = std::stoul(threshold);
            if (printed != "-") a.printed = std::stoull(printed);
            d.attributes.push_back(a);
        } else if (kind == "selftest") {
            PrintedSelfTest t;
            words >> t.test >> t.status >> t.remaining >> t.hours;
            d.selfTests.push_back(t);
        } else if (kind == "stat") {
            Statistic s;
            words >> s.page >> s.offset >> s.value;
            d.statistics.push_back(s);
        } else if (kind == "end") {
            all.push_back(d);
        } else {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    return all;
}

void putWord(std::uint8_t* page, unsigned word, std::uint16_t value) {
    page[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
    page[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

void copyPage(const Page& from, std::uint8_t* to) {
    std::copy(from.begin(), from.end(), to);
}

Page sealed(const std::uint8_t* bytes) {
    Page p;
    std::copy(bytes, bytes + QW_ATA_PAGE_SIZE, p.begin());
    return withChecksum(p);
}

// The pages the probe would hand on for this drive.
qw_ata_pages pagesOf(const Drive& d) {
    qw_ata_pages pages{};
    // IDENTIFY: QEMU's, with the drive's capacity in the 48-bit words (word 83 says they count).
    Page identify = ataPage("qemu-7.2-identify.hex");
    putWord(identify.data(), 83, static_cast<std::uint16_t>(0x4400));
    for (unsigned w = 0; w < 4; ++w)
        putWord(identify.data(), 100 + w, static_cast<std::uint16_t>(d.sectors >> (16 * w)));
    copyPage(identify, pages.identify);
    pages.present |= QW_ATA_HAS_IDENTIFY;

    putWord(pages.smart_data, 0, static_cast<std::uint16_t>(d.revision));
    bool anyThreshold = false;
    putWord(pages.thresholds, 0, static_cast<std::uint16_t>(d.revision));
    for (std::size_t slot = 0; slot < d.attributes.size() && slot < 30; ++slot) {
        const PrintedAttribute& a = d.attributes[slot];
        std::uint8_t* row = pages.smart_data + 2 + slot * 12;
        row[0] = static_cast<std::uint8_t>(a.id);
        row[1] = static_cast<std::uint8_t>(a.flags & 0xFF);
        row[2] = static_cast<std::uint8_t>(a.flags >> 8);
        row[3] = static_cast<std::uint8_t>(a.value);
        row[4] = static_cast<std::uint8_t>(a.worst);
        for (int i = 0; i < 6; ++i) row[5 + i] = static_cast<std::uint8_t>(a.raw >> (8 * i));
        if (a.threshold) {
            std::uint8_t* entry = pages.thresholds + 2 + slot * 12;
            entry[0] = static_cast<std::uint8_t>(a.id);
            entry[1] = static_cast<std::uint8_t>(*a.threshold);
            anyThreshold = true;
        }
    }
    copyPage(sealed(pages.smart_data), pages.smart_data);
    pages.present |= QW_ATA_HAS_SMART_DATA;
    if (anyThreshold) {
        copyPage(sealed(pages.thresholds), pages.thresholds);
        pages.present |= QW_ATA_HAS_THRESHOLDS;
    } else {
        std::fill_n(pages.thresholds, QW_ATA_PAGE_SIZE, 0);
    }

    if (!d.selfTests.empty()) {
        std::uint8_t* log = pages.selftest_log;
        putWord(log, 0, 1);
        const std::size_t n = std::min<std::size_t>(d.selfTests.size(), 21);
        // Oldest in the first slot, the newest in slot n; byte 508 names it.
        for (std::size_t i = 0; i < n; ++i) {
            const PrintedSelfTest& t = d.selfTests[n - 1 - i];
            std::uint8_t* entry = log + 2 + i * 24;
            entry[0] = static_cast<std::uint8_t>(t.test);
            entry[1] = static_cast<std::uint8_t>(t.status << 4 | (t.remaining / 10));
            entry[2] = static_cast<std::uint8_t>(t.hours & 0xFF);
            entry[3] = static_cast<std::uint8_t>((t.hours >> 8) & 0xFF);
        }
        log[508] = static_cast<std::uint8_t>(n);
        copyPage(sealed(log), log);
        pages.present |= QW_ATA_HAS_SELFTEST_LOG;
    }

    for (const Statistic& s : d.statistics) {
        const int index = s.page == 1 ? 0 : s.page == 5 ? 1 : 2;
        std::uint8_t* page = pages.statistics[index];
        putWord(page, 0, 1);
        page[2] = static_cast<std::uint8_t>(s.page);
        for (int i = 0; i < 6; ++i)
            page[s.offset + i] = static_cast<std::uint8_t>(s.value >> (8 * i));
        page[s.offset + 7] = 0xC0;  // supported, valid
        pages.present |= QW_ATA_HAS_STATISTICS_1 << index;
    }

    pages.smart_status = d.overall == "FAILED"   ? QW_ATA_STATUS_FAILING
                         : d.overall == "PASSED" ? QW_ATA_STATUS_PASSED
                                                 : QW_ATA_STATUS_UNKNOWN;
    return pages;
}

enum class Expected { healthy, damaged, danger };

bool isTemperature(unsigned id) {
    return id == 190 || id == 194;
}

// From what smartctl printed alone.
Expected expectedOf(const Drive& d) {
    if (d.overall == "FAILED") return Expected::danger;
    for (const auto& a : d.attributes)
        if (a.when == "now" && (a.flags & 1) && !isTemperature(a.id)) return Expected::danger;
    bool damaged = false;
    for (const auto& a : d.attributes) {
        if (a.when != "-") damaged = true;
        const bool counter = a.id == 5 || a.id == 187 || a.id == 197 || a.id == 198;
        if (counter && a.printed && *a.printed > 0) damaged = true;
    }
    bool superseded = false;
    for (const auto& t : d.selfTests) {
        if ((t.test & 0x7F) == 2 && t.status == 0) superseded = true;
        if (t.status >= 3 && t.status <= 8 && !superseded) damaged = true;
    }
    return damaged ? Expected::damaged : Expected::healthy;
}

std::string describe(const Assessment& a) {
    std::string text = std::to_string(static_cast<int>(a.verdict)) + ":";
    for (const auto& f : a.findings) text += " " + std::to_string(static_cast<int>(f.kind()));
    return text;
}

void expectVerdict(const Drive& d, Verdict verdict) {
    switch (expectedOf(d)) {
        case Expected::danger:
            EXPECT_EQ(verdict, Verdict::danger);
            break;
        case Expected::damaged:
            EXPECT_TRUE(verdict == Verdict::caution || verdict == Verdict::danger);
            break;
        case Expected::healthy:
            EXPECT_EQ(verdict, Verdict::healthy);
            break;
    }
}

TEST(WildSmart, EveryDriveGetsTheVerdictItsPrintedTableCallsFor) {
    const auto all = drives();
    ASSERT_EQ(all.size(), 41u);
    std::size_t dangers = 0, damaged = 0, revisionZero = 0;
    for (const Drive& d : all) {
        SCOPED_TRACE(d.file);
        const ReadOutcome outcome =
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, pagesOf(d), 0, Connection::sata());
        ASSERT_TRUE(outcome.isAtaRead()) << "unreadable";
        EXPECT_TRUE(outcome.ataReading()->notes.empty());
        const Assessment a = HealthJudge::assess(outcome);
        SCOPED_TRACE(describe(a));
        expectVerdict(d, a.verdict);
        dangers += expectedOf(d) == Expected::danger;
        damaged += expectedOf(d) == Expected::damaged;
        revisionZero += d.revision == 0;
    }
    // The corpus is what it says: failing and damaged drives, and one with revision 0.
    EXPECT_EQ(dangers, 12u);
    EXPECT_EQ(damaged, 13u);
    EXPECT_EQ(revisionZero, 1u);
}

TEST(WildSmart, ImperfectOptionalPagesCostOnlyWhatTheyCarry) {
    for (const Drive& d : drives()) {
        SCOPED_TRACE(d.file);
        const qw_ata_pages clean = pagesOf(d);
        const Assessment expected = HealthJudge::assess(
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, clean, 0, Connection::sata()));

        // A wrong checksum on the SMART data: kept as a note, the verdict unchanged.
        qw_ata_pages badData = clean;
        badData.smart_data[511] ^= 0x01;
        const ReadOutcome withNote =
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, badData, 0, Connection::sata());
        ASSERT_TRUE(withNote.isAtaRead());
        EXPECT_TRUE(withNote.ataReading()->hasNote(AtaNote::smartDataChecksum));
        EXPECT_EQ(HealthJudge::assess(withNote), expected);

        // The self-test log as all zeros (no tests logged) or with a wrong checksum, and the
        // thresholds with a wrong checksum: still read, never unreadable, and a drive whose own
        // check says FAILED is still danger.
        qw_ata_pages spoiled = clean;
        std::fill_n(spoiled.selftest_log, QW_ATA_PAGE_SIZE, 0);
        spoiled.present |= QW_ATA_HAS_SELFTEST_LOG;
        spoiled.thresholds[511] ^= 0x01;
        const ReadOutcome partial =
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, spoiled, 0, Connection::sata());
        ASSERT_TRUE(partial.isAtaRead());
        if (d.overall == "FAILED") {
            EXPECT_EQ(HealthJudge::assess(partial).verdict, Verdict::danger);
        }
        qw_ata_pages badLog = clean;
        badLog.selftest_log[100] ^= 0x01;
        badLog.present |= QW_ATA_HAS_SELFTEST_LOG;
        EXPECT_TRUE(
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, badLog, 0, Connection::sata()).isAtaRead());
    }
}

}  // namespace
}  // namespace quenwick
