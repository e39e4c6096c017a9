/*
 * Checks how the history treats SATA disks next to NVMe ones. compare weighs an ATA reading
 * against an earlier entry and yields the growth of the bad-sector counters and of connection
 * errors. apply records readings in a HistoryFile and returns a status per device, which
 * HealthJudge turns into findings. attach loads and saves a HistoryStore in a directory and builds
 * trend series. The encoder writes the ATA counters in an optional "ata" member, so a file holding
 * only NVMe entries still loads and keeps its text.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "../../helper/temp_dir.h"
#include "ata_fixture.h"
#include "core/health/health_judge.h"
#include "core/history/history.h"
#include "core/history/trends.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace ata_fixture;
using quenwick::testing::TempDir;

// A fixed instant on a whole hour; comparisons report it back as previousDate.
const Instant kT0 = Instant{sys_days{2026y / 12 / 13}} + hours{14};
// Keys join connection, model and size in bytes with bars. This one matches what sataDisk builds;
// the NVMe key matches the disk and stored file of the last test.
const std::string kAtaKey = "sata|QEMU HARDDISK|1073741824";
const std::string kNvmeKey = "builtIn|Model X|512110190592";

DiskInfo sataDisk(const AtaReading& r) {
    return DiskInfo("sda", std::string("QEMU HARDDISK"), Connection::sata(), 1073741824, false, {},
                    ReadOutcome::readAta(r));
}

// Raw values of attributes 5, 197 and 199 carry the reallocated, pending and CRC counts. Hours
// default to 100, so cases that leave them equal still compare.
AtaReading counters(std::uint64_t reallocated, std::uint64_t pending, std::uint64_t crc,
                    std::uint64_t hours = 100) {
    AtaReading r = withRaw(withRaw(withRaw(qemu(), 5, reallocated), 197, pending), 199, crc);
    r.powerOnHours = hours;
    return r;
}

// Compares now against a single earlier entry dated kT0.
HistoryStatus compareOnce(const AtaReading& before, const AtaReading& now) {
    const std::vector<HistoryEntry> entries = {HistoryEntry(kT0, "EARLIER", before)};
    return History::compare(now, entries, "NOW");
}

TEST(AtaHistory, ComparesCountersWithAnEarlierLaunch) {
    struct Case {
        const char* name;
        AtaReading before, now;
        std::optional<AtaHistoryDelta> delta;  // absent: not comparable
    };
    // The first delta counts bad-sector growth, adding the rises of reallocated and pending. For
    // example, 1→4 and 2→7 give 3 + 5 = 8, while 5→3 and 2→4 give 0 + 2 = 2, since a fall counts
    // nothing. The second delta counts CRC errors: 10→14 gives 4. Fewer power-on hours than
    // before, 500 to 499, makes the pair not comparable.
    const std::vector<Case> cases = {
        {"nothing changed", counters(0, 0, 0), counters(0, 0, 0, 120), AtaHistoryDelta{0, 0}},
        {"reallocated 0 to 3", counters(0, 0, 0), counters(3, 0, 0, 120), AtaHistoryDelta{3, 0}},
        {"reallocated and pending add up", counters(1, 2, 0), counters(4, 7, 0),
         AtaHistoryDelta{8, 0}},
        {"a falling counter adds nothing", counters(5, 2, 0), counters(3, 4, 0),
         AtaHistoryDelta{2, 0}},
        {"connection errors apart", counters(0, 0, 10), counters(0, 0, 14), AtaHistoryDelta{0, 4}},
        {"power-on hours went backwards", counters(0, 0, 0, 500), counters(0, 0, 0, 499),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryStatus status = compareOnce(c.before, c.now);
        // No expected delta means the whole status must be notComparable, with no comparison to
        // inspect.
        if (!c.delta) {
            EXPECT_EQ(status, HistoryStatus::notComparable());
            continue;
        }
        // ASSERT ends the test before a null comparison would be dereferenced.
        ASSERT_NE(status.comparison(), nullptr);
        EXPECT_EQ(status.comparison()->previousDate, kT0);
        EXPECT_EQ(status.comparison()->ata, c.delta);
    }
}

TEST(AtaHistory, ReallocatedGrowthSinceAnEarlierLaunchMakesCaution) {
    HistoryFile file;
    // The first launch records no reallocated sectors; the second, ten hours later, sees three.
    // Its status for sda then yields a caution with both the count and its growth.
    History::apply({sataDisk(counters(0, 0, 0))}, file, "FIRST", kT0, true);
    const auto statuses =
        History::apply({sataDisk(counters(3, 0, 0, 110))}, file, "SECOND", kT0 + hours{10}, true);
    DiskInfo disk = sataDisk(counters(3, 0, 0, 110));
    disk.history = statuses.at("sda");
    EXPECT_EQ(
        HealthJudge::assess(disk),
        (Assessment{Verdict::caution,
                    {Finding::ataReallocatedSectors(3), Finding::ataBadSectorsIncreasing(3)}}));
    // Both launches are kept under the disk's key, the newest last with its counters.
    ASSERT_EQ(file.disks.at(kAtaKey).size(), 2u);
    EXPECT_EQ(file.disks.at(kAtaKey).back().ata->reallocated, 3u);
}

TEST(AtaHistory, AnAtaDiskGetsItsCountersAsSeries) {
    TempDir tmp;
    const HistoryStore store(tmp.path(""));
    // The first attach stores a reading in the directory; the second, three days later, reads it
    // back to build the series.
    History::attach({sataDisk(counters(0, 1, 4))}, store, "FIRST", true, kT0);
    const auto disks =
        History::attach({sataDisk(counters(2, 1, 4, 130))}, store, "NOW", false, kT0 + days{3});
    const TrendSeries* reallocated = Trends::find(disks[0].trends, "ata.reallocated");
    ASSERT_NE(reallocated, nullptr);
    // The launch that only compares joins its reading at the end.
    ASSERT_EQ(reallocated->points.size(), 2u);
    EXPECT_EQ(reallocated->points.back().value, 2);
    EXPECT_TRUE(Trends::isPlottable(*reallocated));
    EXPECT_EQ(Trends::find(disks[0].trends, "wear"), nullptr);  // no NVMe series for a SATA disk
}

TEST(AtaHistory, AtaAndNvmeRecordsDoNotCompare) {
    SMARTReading nvme;
    nvme.powerOnHours = {1, 0};
    const std::vector<HistoryEntry> nvmeEntries = {HistoryEntry(kT0, "EARLIER", nvme)};
    EXPECT_EQ(History::compare(qemu(), nvmeEntries, "NOW"), HistoryStatus::notComparable());
    const std::vector<HistoryEntry> ataEntries = {HistoryEntry(kT0, "EARLIER", qemu())};
    EXPECT_EQ(History::compare(nvme, ataEntries, "NOW"), HistoryStatus::notComparable());
}

TEST(AtaHistory, EntryCarriesTheTenMembersAndOnlyKnownCounters) {
    HistoryFile file;
    // Only counters the reading knows in a plausible range are written, so "ata" holds reallocated
    // at 0 alone. Percentage used and power hours stay in the NVMe members.
    AtaReading r = withRaw(qemu(), 197, 0xFFFFFFFFull);  // implausible: not recorded
    r.percentageUsed = 7;
    file.disks[kAtaKey] = {HistoryEntry(kT0, "S", r)};
    const auto json = nlohmann::json::parse(encodeHistory(file));
    const auto& entry = json["disks"][kAtaKey][0];
    EXPECT_EQ(entry["ata"], (nlohmann::json{{"reallocated", 0}}));
    EXPECT_EQ(entry["percentageUsed"], 7);
    EXPECT_EQ(entry["powerHoursLow"], 1);  // QEMU's attribute 9
    // Without its "ata" member the entry is a complete entry of the NVMe format, so a loader
    // that knows only that format keeps the file.
    auto stripped = json;
    stripped["disks"][kAtaKey][0].erase("ata");
    const auto loaded = decodeHistory(stripped.dump());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->disks.at(kAtaKey)[0].ata);
    // A full encode and decode gives back the same file, ata member included.
    EXPECT_EQ(decodeHistory(encodeHistory(file)), file);
}

TEST(AtaHistory, MalformedCountersAreABrokenFile) {
    // Each member is wrong in its own way: a number instead of an object, a negative counter, a
    // string counter. Each fails the whole file rather than being dropped.
    const std::vector<std::string> members = {R"("ata": 3)", R"("ata": {"pending": -1})",
                                              R"("ata": {"reallocated": "2"})"};
    for (const auto& member : members) {
        SCOPED_TRACE(member);
        // The entry has all ten base members, so only the ata member can be at fault.
        const std::string text = R"({"version": 1, "disks": {"k": [{"date": "2026-12-13T14:00:00Z",
            "session": "S", "percentageUsed": 0, "availableSpare": 0, "mediaErrorsLow": 0,
            "mediaErrorsHigh": 0, "writtenLow": 0, "writtenHigh": 0, "powerHoursLow": 0,
            "powerHoursHigh": 0, )" +
                                 member + "}]}}";
        EXPECT_FALSE(decodeHistory(text));
    }
}

// A file as the NVMe-only version writes it, byte for byte.
const char* const kTodaysFile = R"({
  "disks": {
    "builtIn|Model X|512110190592": [
      {
        "availableSpare": 100,
        "date": "2026-12-01T09:00:00Z",
        "mediaErrorsHigh": 0,
        "mediaErrorsLow": 0,
        "percentageUsed": 3,
        "powerHoursHigh": 0,
        "powerHoursLow": 100,
        "session": "0F6C4E1A-2B9D-4C1E-8F00-1234567890AB",
        "writtenHigh": 0,
        "writtenLow": 5000
      }
    ]
  },
  "version": 1
}
)";

// Starts from the NVMe-only file on disk and attaches an NVMe disk and a SATA disk. The NVMe disk
// compares with its stored entry and the SATA disk is seen for the first time. The file is then
// extended in place.
TEST(AtaHistory, TodaysFileLoadsAndIsExtended) {
    TempDir tmp;
    const HistoryStore store(tmp.path(""));
    // Written byte for byte, so the text check at the end compares against exactly these bytes.
    std::ofstream(store.fileURL, std::ios::binary) << kTodaysFile;

    SMARTReading nvme;
    nvme.availableSpare = 100;
    nvme.spareThreshold = 10;
    nvme.percentageUsed = 3;
    nvme.powerOnHours = {130, 0};
    nvme.dataUnitsWritten = {6000, 0};
    const DiskInfo nvmeDisk("nvme0n1", std::string("Model X"), Connection::builtIn(), 512110190592,
                            true, {}, ReadOutcome::read(nvme));
    const auto disks =
        History::attach({nvmeDisk, sataDisk(counters(0, 0, 0))}, store, "NOW", true, kT0);

    EXPECT_EQ(disks[0].history->kind(), HistoryStatus::Kind::compared);
    EXPECT_EQ(disks[1].history, HistoryStatus::firstTime());
    std::vector<std::string> names;
    // The store's lock file is left out; any name besides history.json would mean the old file had
    // been moved aside.
    for (const auto& e : fs::directory_iterator(tmp.path("")))
        if (e.path().filename() != "history.lock") names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"history.json"});  // nothing set aside

    const auto saved = store.load(kT0, false);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->disks.at(kNvmeKey).size(), 2u);
    EXPECT_FALSE(saved->disks.at(kNvmeKey)[1].ata);
    ASSERT_EQ(saved->disks.at(kAtaKey).size(), 1u);
    EXPECT_TRUE(saved->disks.at(kAtaKey)[0].ata);
    // The NVMe series is written as before: its first entry keeps its text exactly.
    std::ifstream in(store.fileURL, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Cuts the stored entry out of the original text, from its first line with six spaces and an
    // opening brace to the first such closing line. The 7 covers those six spaces and the brace.
    const std::string firstEntry = std::string(kTodaysFile)
                                       .substr(std::string(kTodaysFile).find("      {"),
                                               std::string(kTodaysFile).find("      }") + 7 -
                                                   std::string(kTodaysFile).find("      {"));
    // The whole written text is printed on failure.
    EXPECT_NE(text.find(firstEntry), std::string::npos) << text;
}

}  // namespace
}  // namespace quenwick
