// Per-model meaning of raw values: our table, the drive database's presets, the two merged, and
// what the value layer then says for every output.
#include <gtest/gtest.h>
#include <regex.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/health/ata_judged.h"
#include "core/health/ata_values.h"
#include "core/health/drive_knowledge.h"
#include "core/output/report.h"
#include "core/output/report_json.h"
#include "core/output/report_prometheus.h"
#include "core/present/presentation.h"
#include "output/output_fixture.h"

namespace quenwick {
namespace {

using DriveKnowledge::Count;
using DriveKnowledge::Knowledge;
using DriveKnowledge::PowerOnUnit;
using DriveKnowledge::Temperature;

// Every test in this program reads only the drive databases it names itself: what a machine
// happens to have installed must not change what the other tests expect.
class NoSystemDatabase : public ::testing::Environment {
  public:
    void SetUp() override { DriveKnowledge::useDatabasePaths({}); }
};
const auto* const noSystemDatabase = ::testing::AddGlobalTestEnvironment(new NoSystemDatabase);

class TemporaryDatabase {
  public:
    explicit TemporaryDatabase(const std::string& text) {
        char name[] = "/tmp/quenwick-drivedb-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        path_ = name;
        std::ofstream(path_) << text;
        DriveKnowledge::useDatabasePaths({path_});
    }
    ~TemporaryDatabase() {
        DriveKnowledge::useDatabasePaths({});
        std::filesystem::remove(path_);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

TEST(DriveKnowledge, EveryRowNamesItsSourceAndCompiles) {
    ASSERT_FALSE(DriveKnowledge::table().empty());
    for (const auto& row : DriveKnowledge::table()) {
        SCOPED_TRACE(row.model);
        EXPECT_NE(std::string(row.source), "");
        EXPECT_NE(row.knowledge, Knowledge{});
        for (const char* pattern : {row.model, row.firmware}) {
            regex_t re;
            const std::string whole = std::string("^(") + pattern + ")$";
            ASSERT_EQ(regcomp(&re, whole.c_str(), REG_EXTENDED | REG_NOSUB), 0);
            regfree(&re);
        }
        // Each row answers for at least the model its pattern names literally, where it has one.
        const std::string model = row.model;
        if (model.find_first_of("()[].?*|") == std::string::npos && row.firmware[0] == '\0') {
            EXPECT_EQ(DriveKnowledge::fromTable(model, "x"), row.knowledge);
        }
    }
}

TEST(DriveKnowledge, ReadsTheDatabasesPresets) {
    struct Case {
        std::vector<DriveDatabase::Preset> presets;
        Knowledge expected;
    };
    const Case cases[] = {
        {{{9, "minutes", ""}}, {.powerOn = PowerOnUnit::minutes}},
        {{{9, "halfminutes", ""}}, {.powerOn = PowerOnUnit::halfMinutes}},
        {{{9, "sec2hour", ""}}, {.powerOn = PowerOnUnit::seconds}},
        {{{9, "msec24hour32", "Power_On_Hours_and_Msec"}},
         {.powerOn = PowerOnUnit::hoursWithMilliseconds}},
        {{{9, "raw24(raw8)", ""}}, {}},  // the common reading says nothing new
        {{{9, "someday", ""}}, {.powerOn = PowerOnUnit::unknown}},
        {{{194, "10xCelsius", ""}}, {.temperature = Temperature::tenthsCelsius}},
        {{{194, "unknown", ""}}, {.temperature = Temperature::unknown}},
        {{{194, "tempminmax", ""}}, {}},
        {{{5, "raw16(raw16)", ""}, {197, "raw16", ""}},
         {.reallocated = Count::low16, .pending = Count::low16}},
        {{{198, "hex48", ""}, {187, "raw48", ""}}, {.offlineUncorrectable = Count::unknown}},
        {{{198, "offlinescanuncsectorct", ""}}, {}},
        {{{190, "unknown", ""}, {12, "minutes", ""}}, {.airflowTemperature = Temperature::unknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presets.front().format);
        EXPECT_EQ(DriveKnowledge::fromPresets(c.presets), c.expected);
    }
}

TEST(DriveKnowledge, OurTableWinsWhereBothSpeak) {
    TemporaryDatabase db(R"(
  { "Both speak", "SAMSUNG SV0412H", "", "",
    "-v 9,seconds -v 197,raw16 -v 194,unknown" },
  { "Only the database", "EXAMPLE ONLY", "", "", "-v 9,halfminutes -v 198,hex48" }
)");
    const Knowledge both = DriveKnowledge::forDrive("SAMSUNG SV0412H", "SK100-01");
    EXPECT_EQ(both.powerOn, PowerOnUnit::halfMinutes);        // ours
    EXPECT_EQ(both.temperature, Temperature::tenthsCelsius);  // ours
    EXPECT_EQ(both.pending, Count::low16);                    // the database's alone
    const Knowledge only = DriveKnowledge::forDrive("EXAMPLE ONLY", "1");
    EXPECT_EQ(only, (Knowledge{.powerOn = PowerOnUnit::halfMinutes,
                               .offlineUncorrectable = Count::unknown}));
    EXPECT_EQ(DriveKnowledge::forDrive("EXAMPLE UNKNOWN", "1"), Knowledge{});
}

// update-smart-drivedb's copy is newer than the one the package shipped and is read instead;
// when it is missing, the shipped one is.
TEST(DriveKnowledge, TheFirstDatabaseFoundIsRead) {
    // A name of our own in /tmp: the temporary database's, with suffixes.
    const TemporaryDatabase base("");
    const std::string updated = base.path() + ".updated";
    const std::string shipped = updated + ".shipped";
    std::ofstream(updated) << R"({ "", "EXAMPLE", "", "", "-v 9,minutes" })";
    std::ofstream(shipped) << R"({ "", "EXAMPLE", "", "", "-v 9,seconds" })";
    struct Case {
        std::vector<std::string> paths;
        std::optional<PowerOnUnit> unit;
    };
    const Case cases[] = {
        {{updated, shipped}, PowerOnUnit::minutes},
        {{updated + ".missing", shipped}, PowerOnUnit::seconds},
        {{updated + ".missing"}, std::nullopt},
    };
    for (const Case& c : cases) {
        DriveKnowledge::useDatabasePaths(c.paths);
        EXPECT_EQ(DriveKnowledge::forDrive("EXAMPLE", "1").powerOn, c.unit);
    }
    DriveKnowledge::useDatabasePaths({});
    std::filesystem::remove(updated);
    std::filesystem::remove(shipped);
}

AtaReading readingOf(std::string model, std::string firmware,
                     std::vector<AtaAttribute> attributes) {
    AtaReading r;
    r.model = std::move(model);
    r.firmware = std::move(firmware);
    r.sectors = 488397168;
    r.status = AtaSmartStatus::passed;
    r.attributes = std::move(attributes);
    return r;
}

TEST(DriveKnowledge, TheValueLayerReadsRawValuesAsTheModelMeansThem) {
    struct Case {
        const char* model;
        const char* firmware;
        std::uint8_t id;
        std::uint64_t raw;
        AtaValues::Judged expected;
    };
    const Case cases[] = {
        // Generic: hours, and 197's low 16 bits when the low 32 cannot be a count.
        {"UNKNOWN DRIVE", "1", 9, 2208, {.powerOn = AtaValues::PowerOnTime{2208, true}}},
        {"UNKNOWN DRIVE", "1", 197, 0x27C51E8F0003, {.pendingSectors = 3}},
        {"UNKNOWN DRIVE", "1", 9, 598640, {}},  // the plausibility limit
        {"FUJITSU MHY2250BH",
         "0085000B",
         9,
         598640,
         {.powerOn = AtaValues::PowerOnTime{9977, true}}},
        {"FUJITSU MHY2250BH", "0085000B", 197, 0x27C51E8F0003, {}},
        {"FUJITSU MHY2250BH", "0085000B", 198, 0, {}},  // unknown even at zero
        {"FUJITSU MHY2250BH", "0084000D", 197, 0, {.pendingSectors = 0}},
        // The same series in the wild (smartctl -x of an MHY2120BH/0085000B): read generically,
        // 197 would be 3 pending sectors and 198 4 uncorrectable, and 9 too large for hours.
        {"FUJITSU MHY2120BH", "0085000B", 197, 140909028573187, {}},
        {"FUJITSU MHY2120BH", "0085000B", 198, 45489434525700, {}},
        {"FUJITSU MHY2120BH",
         "0085000B",
         9,
         1458875,
         {.powerOn = AtaValues::PowerOnTime{24314, true}}},
        {"SAMSUNG SV4012H", "RM100-08", 9, 240000, {.powerOn = AtaValues::PowerOnTime{2000, true}}},
        {"FUJITSU MHR2040AT",
         "40BA",
         9,
         36000000,
         {.powerOn = AtaValues::PowerOnTime{10000, true}}},
        {"SAMSUNG SV0412H", "SK100-01", 194, 423, {.temperatureCelsius = 42}},
        {"Maxtor 4D040H2", "1", 194, 40, {}},
        {"MCCOE64GEMPP", "2.9.09", 5, 0x245000, {}},
        {"MCCOE64GEMPP", "2.9.09", 190, 45, {}},
        {"MCCOE64GEMPP", "2.9.02", 5, 0x245000, {.reallocatedSectors = 0x5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.id));
        const AtaReading r = readingOf(c.model, c.firmware, {{c.id, 0x0032, 100, 100, 0, c.raw}});
        EXPECT_EQ(AtaValues::judged(r), c.expected);
    }
}

TEST(DriveKnowledge, AnAttributeOfUnknownMeaningHasNoTile) {
    const AtaReading r = readingOf("FUJITSU MHY2250BH", "0085000B",
                                   {{5, 0x0033, 100, 100, 24, 0},
                                    {197, 0x0032, 100, 100, 0, 0x27C51E8F0003},
                                    {198, 0x0030, 100, 100, 0, 0xA0AC3CCA0003}});
    std::vector<std::string> keys;
    for (const auto& row : Presentation::metrics(r, "en")) keys.push_back(row.key);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "reallocated"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "pending"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "uncorrectable"), keys.end());
    EXPECT_TRUE(AtaValues::meaningUnknown(r, AtaValues::pendingId));
    EXPECT_FALSE(AtaValues::meaningUnknown(r, AtaValues::reallocatedId));
}

// A machine without SATA disks never opens the database: nothing it shows needs it. The first
// SATA disk reads it once; every later one uses what was read.
TEST(DriveKnowledge, TheDatabaseIsOpenedOnlyForSataDisksAndOnce) {
    TemporaryDatabase db(R"({ "", "CT500MX500SSD1", "", "", "-v 9,minutes" })");
    std::vector<DiskInfo> withoutSata, all = testing::outputFixtureDisks();
    for (const DiskInfo& d : all)
        if (!d.outcome.isAtaRead()) withoutSata.push_back(d);
    ASSERT_LT(withoutSata.size(), all.size());
    const auto facts = testing::outputFixtureFacts();
    auto everyOutput = [&](const std::vector<DiskInfo>& disks) {
        (void)Report::text(disks, "en", "Test");
        (void)ReportJson::document(facts, disks, "en");
        (void)ReportPrometheus::text(facts, disks);
        for (const DiskInfo& d : disks) (void)Presentation::metrics(d.outcome, "en");
    };
    const std::size_t before = DriveKnowledge::databaseOpens();
    everyOutput(withoutSata);
    EXPECT_EQ(DriveKnowledge::databaseOpens(), before);
    everyOutput(all);
    EXPECT_EQ(DriveKnowledge::databaseOpens(), before + 1);
    everyOutput(all);
    EXPECT_EQ(DriveKnowledge::databaseOpens(), before + 1);
    // And what it read reached the outputs: 12,034 h from Device Statistics stays, as the
    // statistics are vendor-neutral and win over attribute 9.
    const AtaReading* sata = nullptr;
    for (const DiskInfo& d : all)
        if (d.outcome.ataReading() && d.outcome.ataReading()->model == "CT500MX500SSD1")
            sata = d.outcome.ataReading();
    ASSERT_NE(sata, nullptr);
    EXPECT_EQ(DriveKnowledge::forDrive(sata->model, sata->firmware).powerOn, PowerOnUnit::minutes);
}

}  // namespace
}  // namespace quenwick
