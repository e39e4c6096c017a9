/*
 * Tests how Presentation renders ATA readings. It covers which metric tiles appear and which
 * attribute or Device Statistics value each one takes its figure from. It also covers the
 * self-assessment explanation, one sentence per AtaNote, the text of each ATA finding, and history
 * lines that report sector and connection counters instead of written data. Readings come from the
 * qemu() fixture, adjusted with withRaw, and tiles are found by key with row().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ata_fixture.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {
namespace {

using L10n::text;
using namespace ata_fixture;
namespace P = Presentation;

// Returns a pointer into rows, valid only while that vector lives; nullptr when no tile has the
// key, which the cases use to assert that a tile is absent.
const MetricRow* row(const std::vector<MetricRow>& rows, const std::string& key) {
    for (const auto& r : rows)
        if (r.key == key) return &r;
    return nullptr;
}

std::vector<std::string> keysOf(const std::vector<MetricRow>& rows) {
    std::vector<std::string> keys;
    for (const auto& r : rows) keys.push_back(r.key);
    return keys;
}

TEST(AtaMetrics, QemuDiskShowsItsTilesAndSaysWhatItDoesNotReport) {
    // The fixture has no Device Statistics wear, so there is no wear tile; the remaining tiles
    // come in this fixed order with the self-assessment first.
    const auto rows = P::metrics(ReadOutcome::readAta(qemu()), "en_US");
    EXPECT_EQ(keysOf(rows),
              (std::vector<std::string>{"selfAssessment", "reallocated", "pending", "uncorrectable",
                                        "temperature", "powerOn", "connectionErrors"}));
    EXPECT_EQ(row(rows, "selfAssessment")->value, text("metric.ata.selfAssessment.passed"));
    EXPECT_EQ(row(rows, "reallocated")->value, text("metric.ata.sectors", {"0"}));
    // A counter the disk does not provide gets a "not reported" value rather than a missing tile.
    EXPECT_EQ(row(rows, "pending")->value, text("metric.ata.notReported"));
    // 31 is the fixture's attribute 190 reading, which the cases below show is used when 194 is
    // absent or out of range.
    EXPECT_EQ(row(rows, "temperature")->value, text("metric.temperature.value", {"31"}));
    // Attribute 9's unit varies by maker: only an approximate figure.
    EXPECT_EQ(row(rows, "powerOn")->value, text("metric.ata.powerOn.about", {"1"}));
    for (const auto& r : rows) {
        // A key missing from the catalog would come back as the key itself.
        EXPECT_EQ(r.label.find("metric."), std::string::npos) << r.key;
        EXPECT_EQ(r.explanation.find("metric."), std::string::npos) << r.key;
    }
}

// Each case changes one input of the fixture and checks one tile; a case without a value asserts
// the tile is absent.
TEST(AtaMetrics, ValuesComeFromTheTrustedSources) {
    struct Case {
        const char* name;
        AtaReading reading;
        std::string key;
        std::optional<std::string> value;  // absent: no such tile
    };
    // Setting powerOnHours and percentageUsed models Device Statistics values. The cases show they
    // win over attribute 9 and are the only source of wear.
    AtaReading statistics = qemu();
    statistics.powerOnHours = 26280;
    statistics.percentageUsed = 12;
    AtaReading failing = qemu();
    failing.status = AtaSmartStatus::failing;
    AtaReading unknown = qemu();
    unknown.status = AtaSmartStatus::unknown;
    // 26,280 hours ÷ 24 = 1,095 days. Attribute 9 above 0xFFFFFF or above 150,000 hours removes
    // the tile, while exactly 150,000 is shown. Raw 0x000700000010 keeps only its low 32 bits,
    // 0x10 = 16.
    const std::vector<Case> cases = {
        {"temperature 0 is not shown", withRaw(qemu(), 190, 0x1F1F00), "temperature", std::nullopt},
        {"temperature 200 is not shown", withRaw(qemu(), 190, 200), "temperature", std::nullopt},
        {"194 comes before 190", withRaw(qemu(), 194, 0x0000002A), "temperature",
         text("metric.temperature.value", {"42"})},
        {"194 out of range falls back to 190", withRaw(qemu(), 194, 0), "temperature",
         text("metric.temperature.value", {"31"})},
        {"Device Statistics hours are exact", statistics, "powerOn",
         L10n::plural("metric.powerOn.value", 1095,
                      {L10n::plural("duration.hours", 26280, {"26,280"}), "1,095"})},
        {"attribute 9 above 0xFFFFFF is dropped", withRaw(qemu(), 9, 0x1000000), "powerOn",
         std::nullopt},
        {"attribute 9 above 150,000 hours is another unit", withRaw(qemu(), 9, 150001), "powerOn",
         std::nullopt},
        {"attribute 9 at 150,000 hours is shown", withRaw(qemu(), 9, 150000), "powerOn",
         text("metric.ata.powerOn.about", {"150,000"})},
        {"attribute 9 uses its low 32 bits", withRaw(qemu(), 9, 0x000700000010ull), "powerOn",
         text("metric.ata.powerOn.about", {"16"})},
        {"wear only from Device Statistics", statistics, "wear", "12%"},
        {"no wear from vendor attributes", withRaw(qemu(), 177, 40), "wear", std::nullopt},
        {"uncorrectable from 198", withRaw(withRaw(qemu(), 187, 9), 198, 2), "uncorrectable",
         text("metric.ata.sectors", {"2"})},
        {"187 counts errors, not sectors: never in the sectors tile", withRaw(qemu(), 187, 9),
         "uncorrectable", text("metric.ata.notReported")},
        {"all-ones pending is not reported", withRaw(qemu(), 197, 0xFFFFFFFFull), "pending",
         text("metric.ata.notReported")},
        {"connection errors", withRaw(qemu(), 199, 1234), "connectionErrors",
         text("metric.times", {"1,234"})},
        {"failing self-assessment", failing, "selfAssessment",
         text("metric.ata.selfAssessment.failing")},
        {"missing self-assessment", unknown, "selfAssessment", text("metric.ata.notReported")},
    };
    // Adds the case name to any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = P::metrics(c.reading, "en_US");
        const MetricRow* r = row(rows, c.key);
        // A failing ASSERT_NE below returns from the whole test, so any cases after a missing tile
        // go unchecked.
        if (!c.value) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->value, *c.value);
    }
}

TEST(AtaMetrics, WithoutThresholdsTheSelfAssessmentSaysSo) {
    // The explanation is returned by value, so it outlives the temporary rows vector that row()
    // points into.
    const auto helpOf = [](const AtaReading& r) {
        return row(P::metrics(r, "en_US"), "selfAssessment")->explanation;
    };
    AtaReading bare = qemu();
    // Clearing every attribute's threshold is what adds the extra sentence; the fixture as it
    // stands has thresholds.
    for (auto& a : bare.attributes) a.threshold.reset();
    const std::string plain = text("metric.ata.selfAssessment.help");
    EXPECT_EQ(helpOf(qemu()), plain);
    // The added sentence follows the plain help after a single space.
    EXPECT_EQ(helpOf(bare), plain + " " + text("metric.ata.selfAssessment.noThresholds"));
}

TEST(AtaNotes, EachNoteHasItsSentence) {
    // Notes are rendered in the order listed, one sentence each.
    AtaReading r = qemu();
    r.notes = {AtaNote::smartDataChecksum, AtaNote::thresholdsUnusable,
               AtaNote::selfTestLogUnusable, AtaNote::statisticsUnusable,
               AtaNote::smartDataUnusable};
    EXPECT_EQ(P::notes(ReadOutcome::readAta(r)),
              (std::vector<std::string>{
                  text("note.ata.smartDataChecksum"), text("note.ata.thresholdsUnusable"),
                  text("note.ata.selfTestLogUnusable"), text("note.ata.statisticsUnusable"),
                  text("note.ata.smartDataUnusable")}));
    EXPECT_TRUE(P::notes(ReadOutcome::readAta(qemu())).empty());
    // An unreadable outcome has no notes at all.
    EXPECT_TRUE(P::notes(ReadOutcome::unreadable(UnreadableReason::timedOut())).empty());
}

// Each finding maps to its own catalog key, and counts are grouped, as in 31,744. Self-test
// failures pick their key by the first argument: 1, 0x82, 3, 4 and 0 each give a different one.
TEST(AtaFindings, EveryCaseHasItsOwnText) {
    struct Case {
        Finding finding;
        std::string key;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {Finding::ataStatusFailing(), "finding.ata.statusFailing", {}},
        {Finding::ataAttributeFailing(5), "finding.ata.attributeFailing", {"5"}},
        {Finding::ataManyBadSectors(31744), "finding.ata.manyBadSectors", {"31,744"}},
        {Finding::ataSelfTestFailed(1, 1200), "finding.ata.selfTestFailed.short", {"1,200"}},
        {Finding::ataSelfTestFailed(0x82, 65535),
         "finding.ata.selfTestFailed.extended",
         {"65,535"}},
        {Finding::ataSelfTestFailed(3, 7), "finding.ata.selfTestFailed.conveyance", {"7"}},
        {Finding::ataSelfTestFailed(4, 7), "finding.ata.selfTestFailed.selective", {"7"}},
        {Finding::ataSelfTestFailed(0, 7), "finding.ata.selfTestFailed.other", {"7"}},
        {Finding::ataOldAgeAttributeFailing(183), "finding.ata.oldAgeAttributeFailing", {"183"}},
        {Finding::ataReallocatedSectors(8), "finding.ata.reallocated", {"8"}},
        {Finding::ataReportedUncorrectable(2), "finding.ata.reportedUncorrectable", {"2"}},
        {Finding::ataPendingSectors(1), "finding.ata.pending", {"1"}},
        {Finding::ataOfflineUncorrectable(2), "finding.ata.offlineUncorrectable", {"2"}},
        {Finding::ataAttributeFailedInPast(190), "finding.ata.attributeFailedInPast", {"190"}},
        {Finding::ataTooHot(), "finding.ata.tooHot", {}},
        {Finding::ataBadSectorsIncreasing(3), "finding.ata.badSectorsIncreasing", {"3"}},
        {Finding::ataConnectionErrorsIncreasing(4000),
         "finding.ata.connectionErrorsIncreasing",
         {"4,000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(P::finding(c.finding, "en_US"), text(c.key, c.args));
        // The key must exist in the catalog, since a missing key would come back unchanged.
        EXPECT_NE(text(c.key), c.key);
    }
}

TEST(AtaHistoryLines, CountersInsteadOfWrittenData) {
    HistoryComparison c;
    c.previousDate = Instant(std::chrono::seconds(1797171785));
    // With both counters at zero, only the "same" sectors line follows the since line, and no
    // connection line appears.
    c.ata = AtaHistoryDelta{0, 0};
    const std::string since = text("history.since", {P::dateTime(c.previousDate, "en_US", "UTC")});
    EXPECT_EQ(P::history(HistoryStatus::compared(c), "en_US", "UTC"),
              (std::vector<std::string>{since, text("history.ata.sectors.same")}));
    // Sectors 3 and connection 12 each give an "up" line, and a nonzero wearDelta adds a wear line
    // before them.
    c.ata = AtaHistoryDelta{3, 12};
    c.wearDelta = 2;
    EXPECT_EQ(P::history(HistoryStatus::compared(c), "en_US", "UTC"),
              (std::vector<std::string>{since, text("history.wear.up", {"2%"}),
                                        text("history.ata.sectors.up", {"3"}),
                                        text("history.ata.connection.up", {"12"})}));
}

}  // namespace
}  // namespace quenwick
