// Real odd drives, their pages byte for byte as they sent them (tests/fixtures/pages/ata-blobs,
// copied by copy_fixture.sh there from libatasmart's blob-examples), run through the decoder
// and the judge and held against libatasmart's own reading of each (index.tsv: skdump's
// overall verdict, power-on time and bad sector count, with its per-model quirks applied):
// a drive libatasmart calls GOOD is healthy, or caution only for an attribute that failed in
// the past; BAD_SECTOR is caution or danger with a sector finding; BAD_STATUS is danger; the
// power-on hours, where shown, are within 5 % of libatasmart's. Only our own table of drive
// knowledge is used here, so that the result does not depend on what the machine has installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ata_page_fixture.h"
#include "core/health/ata_judged.h"
#include "core/health/drive_knowledge.h"
#include "core/health/health_judge.h"
#include "core/health/read_health.h"

namespace quenwick {
namespace {

struct Blob {
    std::string name, overall, powerOnMs, bad;
};

std::string dir(const std::string& name) {
    return testing::fixturePath("ata-blobs/" + name);
}

std::vector<Blob> blobs() {
    std::ifstream in(dir("index.tsv"));
    std::vector<Blob> all;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Blob b;
        std::getline(fields, b.name, '\t');
        std::getline(fields, b.overall, '\t');
        std::getline(fields, b.powerOnMs, '\t');
        std::getline(fields, b.bad, '\t');
        all.push_back(b);
    }
    return all;
}

std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void load(const std::string& path, std::uint8_t* page) {
    const std::string data = bytes(path);
    ASSERT_EQ(data.size(), std::size_t{QW_ATA_PAGE_SIZE}) << path;
    std::copy(data.begin(), data.end(), page);
}

qw_ata_pages pagesOf(const Blob& b) {
    qw_ata_pages pages{};
    load(dir(b.name + "/identify.bin"), pages.identify);
    load(dir(b.name + "/smart-data.bin"), pages.smart_data);
    load(dir(b.name + "/smart-thresh.bin"), pages.thresholds);
    pages.present = QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA | QW_ATA_HAS_THRESHOLDS;
    const std::string status = bytes(dir(b.name + "/status"));
    pages.smart_status = status.starts_with("passed")    ? QW_ATA_STATUS_PASSED
                         : status.starts_with("failing") ? QW_ATA_STATUS_FAILING
                                                         : QW_ATA_STATUS_UNKNOWN;
    return pages;
}

bool isSectorFinding(const Finding& f) {
    using K = Finding::Kind;
    return f.kind() == K::ataReallocatedSectors || f.kind() == K::ataPendingSectors ||
           f.kind() == K::ataOfflineUncorrectable || f.kind() == K::ataManyBadSectors;
}

class AtaBlobs : public ::testing::Test {
  protected:
    void SetUp() override { DriveKnowledge::useDatabasePaths({}); }
    void TearDown() override {
        DriveKnowledge::useDatabasePaths(DriveKnowledge::defaultDatabasePaths());
    }
};

TEST_F(AtaBlobs, AgreeWithLibatasmartsReadingOfEachDrive) {
    const auto all = blobs();
    ASSERT_EQ(all.size(), 10u);
    std::size_t good = 0, badSector = 0, hoursCompared = 0;
    for (const Blob& b : all) {
        SCOPED_TRACE(b.name);
        const ReadOutcome outcome =
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, pagesOf(b), 0, Connection::sata());
        ASSERT_TRUE(outcome.isAtaRead()) << "unreadable";
        const AtaReading& reading = *outcome.ataReading();
        const Assessment a = HealthJudge::assess(outcome);
        if (b.overall == "GOOD") {
            ++good;
            for (const Finding& f : a.findings)
                EXPECT_EQ(f.kind(), Finding::Kind::ataAttributeFailedInPast)
                    << "a GOOD drive has finding " << static_cast<int>(f.kind());
            EXPECT_NE(a.verdict, Verdict::danger);
        } else if (b.overall == "BAD_SECTOR") {
            ++badSector;
            EXPECT_TRUE(a.verdict == Verdict::caution || a.verdict == Verdict::danger);
            EXPECT_TRUE(std::any_of(a.findings.begin(), a.findings.end(), isSectorFinding));
        } else if (b.overall == "BAD_STATUS") {
            EXPECT_EQ(a.verdict, Verdict::danger);
        }
        const auto v = AtaValues::judged(reading);
        if (b.powerOnMs != "-" && v.powerOn) {
            ++hoursCompared;
            const double theirs = std::strtod(b.powerOnMs.c_str(), nullptr) / 3'600'000.0;
            const double ours = static_cast<double>(v.powerOn->hours);
            EXPECT_NEAR(ours, theirs, theirs * 0.05) << "power-on hours";
        }
    }
    EXPECT_EQ(good, 4u);
    EXPECT_EQ(badSector, 5u);
    // Every drive with a power-on figure from libatasmart gets one from us too.
    EXPECT_EQ(hoursCompared, 9u);
}

// The drives whose raw values mean something else for their model, as the table says: the
// value left out or converted rather than read as the common meaning.
TEST_F(AtaBlobs, ModelKnowledgeChangesWhatTheRawValuesSay) {
    struct Case {
        const char* blob;
        std::optional<std::uint64_t> hours, reallocated, pending, offline;
    };
    const Case cases[] = {
        // 9 in minutes, 197/198 hold other data on this firmware (raw 0x27C51E8F0003).
        {"FUJITSU_MHY2250BH--0085000B", 9977, 0, std::nullopt, std::nullopt},
        // 5 is no sector count on this SSD (raw 0x245000).
        {"MCCOE64GEMPP--2.9.09", 1, std::nullopt, 0, 0},
        // 9 in minutes: 121,017 of them.
        {"Maxtor_96147H8--BAC51KJ0", 2016, 69, 2, 0},
        // 9 in minutes: 378,645 of them.
        {"TOSHIBA_MK1651GSY--38IGT0G5T", 6310, 1, std::nullopt, std::nullopt},
        // The same series on another firmware counts hours and real sectors.
        {"FUJITSU_MHY2120BH--0084000D", 2208, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blob);
        const Blob b{c.blob, "", "", ""};
        const ReadOutcome outcome =
            DiskScanner::ataOutcomeFrom(QW_ATA_OK, pagesOf(b), 0, Connection::sata());
        ASSERT_TRUE(outcome.isAtaRead());
        const auto v = AtaValues::judged(*outcome.ataReading());
        const auto hours =
            v.powerOn ? std::optional<std::uint64_t>(v.powerOn->hours) : std::nullopt;
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(v.reallocatedSectors, c.reallocated);
        EXPECT_EQ(v.pendingSectors, c.pending);
        EXPECT_EQ(v.offlineUncorrectable, c.offline);
    }
}

}  // namespace
}  // namespace quenwick
