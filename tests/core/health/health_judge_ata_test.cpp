/*
 * Checks that HealthJudge turns ATA SMART pages into a verdict and an ordered list of findings.
 * The table test starts from QEMU's recorded page set and changes it through chained builders
 * (raw, values, threshold, status, selfTest, selfTests, changed). It decodes each set into an
 * AtaReading and expects the same Assessment whether the reading is judged alone or wrapped by
 * ReadOutcome::readAta. A second test judges a whole DiskInfo carrying a history comparison, where
 * growth findings are appended after the reading's own. A third pins which findings move the
 * verdict and which count as danger.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ata_fixture.h"
#include "ata_page_fixture.h"
#include "core/health/health_judge.h"

namespace quenwick {
namespace {

using namespace ata_fixture;

using testing::AtaPageSet;

// One row: the pages to decode and the exact Assessment expected. Findings are listed in the order
// the judge must give them, since the vector is compared element by element.
struct Case {
    const char* name;
    AtaPageSet pages;
    Verdict verdict;
    std::vector<Finding> findings;
};

TEST(AtaHealthJudge, RulesOverRecordedAndChangedPages) {
    // q is const, so every builder must be called on it without changing it; each row therefore
    // starts from the recorded pages plus only its own changes.
    const AtaPageSet q = AtaPageSet::qemu();
    // Raw counts are reduced before judging. 0x000500000003 on attribute 5 gives 3, its low 16
    // bits. Pending 0x0000802A0003 falls back to its low 16 bits, 3, while 0x00010001 keeps 65537
    // and crosses into danger. The bad-sector bound is traced by two rows: 20000 + 2000 = 22000
    // adds ataManyBadSectors, while 20000 + 1503 = 21503, one below it, stays caution. A value
    // attribute at its threshold is danger for pre-failure attribute 1, caution for old-age
    // attribute 4, and heat for 190. Threshold FEh turns the check off.
    const std::vector<Case> cases = {
        {"QEMU's disk as recorded", q, Verdict::healthy, {}},
        {"reallocated 8", q.raw(5, 8), Verdict::caution, {Finding::ataReallocatedSectors(8)}},
        {"reallocated takes the low 16 bits",
         q.raw(5, 0x000500000003ull),
         Verdict::caution,
         {Finding::ataReallocatedSectors(3)}},
        {"pending 1", q.raw(197, 1), Verdict::caution, {Finding::ataPendingSectors(1)}},
        {"offline uncorrectable 2",
         q.raw(198, 2),
         Verdict::caution,
         {Finding::ataOfflineUncorrectable(2)}},
        {"reported uncorrectable 4",
         q.raw(187, 4),
         Verdict::caution,
         {Finding::ataReportedUncorrectable(4)}},
        {"pre-failure attribute at its threshold",
         q.values(1, 6, 6),
         Verdict::danger,
         {Finding::ataAttributeFailing(1)}},
        {"pre-failure attribute one above its threshold", q.values(1, 7, 7), Verdict::healthy, {}},
        {"threshold FEh is no threshold",
         q.values(1, 6, 6).threshold(1, 0xFE),
         Verdict::healthy,
         {}},
        {"old-age attribute at its threshold now is worded as failing now, still caution",
         q.values(4, 20, 20),
         Verdict::caution,
         {Finding::ataOldAgeAttributeFailing(4)}},
        {"old-age attribute whose worst reached its threshold once",
         q.values(4, 21, 20),
         Verdict::caution,
         {Finding::ataAttributeFailedInPast(4)}},
        {"worst value reached the threshold once",
         q.values(1, 100, 5),
         Verdict::caution,
         {Finding::ataAttributeFailedInPast(1)}},
        {"RETURN STATUS failing with clean attributes",
         q.status(QW_ATA_STATUS_FAILING),
         Verdict::danger,
         {Finding::ataStatusFailing()}},
        {"RETURN STATUS without registers judges by the attributes",
         q.status(QW_ATA_STATUS_UNKNOWN),
         Verdict::healthy,
         {}},
        {"reallocated and pending above the libatasmart bound",
         q.raw(5, 20000).raw(197, 2000),
         Verdict::danger,
         {Finding::ataManyBadSectors(22000), Finding::ataReallocatedSectors(20000),
          Finding::ataPendingSectors(2000)}},
        {"reallocated and pending one below the bound",
         q.raw(5, 20000).raw(197, 1503),
         Verdict::caution,
         {Finding::ataReallocatedSectors(20000), Finding::ataPendingSectors(1503)}},
        {"newest self-test failed on the read element",
         q.selfTest(7),
         Verdict::danger,
         {Finding::ataSelfTestFailed(2, 0x1234)}},
        {"newest self-test aborted by the host", q.selfTest(1), Verdict::healthy, {}},
        {"newest self-test passed", q.selfTest(0), Verdict::healthy, {}},
        {"extended test failed, a later short test passed: the failure still counts",
         q.selfTests({{2, 7, 100}, {1, 0, 120}}),
         Verdict::danger,
         {Finding::ataSelfTestFailed(2, 100)}},
        {"short test failed, a later extended test passed: superseded",
         q.selfTests({{1, 7, 100}, {2, 0, 120}}),
         Verdict::healthy,
         {}},
        {"extended test passed, a later short test failed",
         q.selfTests({{2, 0, 100}, {1, 5, 130}}),
         Verdict::danger,
         {Finding::ataSelfTestFailed(1, 130)}},
        {"the newest of several failures that count is named",
         q.selfTests({{2, 0, 10}, {1, 3, 50}, {0x82, 8, 60}, {1, 0, 70}, {1, 2, 80}}),
         Verdict::danger,
         {Finding::ataSelfTestFailed(0x82, 60)}},
        {"an all-zero self-test log is a log without tests",
         q.changed([](qw_ata_pages& p) {
             // The whole self-test page is zeroed so that no entry survives from the recording.
             std::fill(p.selftest_log, p.selftest_log + QW_ATA_PAGE_SIZE, 0);
             // The page is marked present, so the row tests an empty log rather than a missing
             // one.
             p.present |= QW_ATA_HAS_SELFTEST_LOG;
         }),
         Verdict::healthy,
         {}},
        {"all-ones raw values are ignored",
         q.raw(5, 0xFFFFFFFFFFFFull)
             .raw(187, 0xFFFFFFFFull)
             .raw(197, 0xFFFFFFFFull)
             .raw(198, 0xFFFFFFFFFFFFull),
         Verdict::healthy,
         {}},
        {"pending above the sector count falls back to its low 16 bits",
         q.raw(197, 0x0000802A0003ull).raw(198, 0x0000294C0004ull),
         Verdict::caution,
         {Finding::ataPendingSectors(3), Finding::ataOfflineUncorrectable(4)}},
        {"pending within the sector count keeps its low 32 bits",
         q.raw(197, 0x00010001),
         Verdict::danger,
         {Finding::ataManyBadSectors(0x10001), Finding::ataPendingSectors(0x10001)}},
        {"a count whose low 16 bits are all ones as well is ignored",
         q.raw(197, 0x1234FFFFull),
         Verdict::healthy,
         {}},

        {"temperature attribute at its threshold is heat, not a failing part",
         q.values(190, 50, 50),
         Verdict::caution,
         {Finding::ataTooHot()}},
        {"findings in rule order",
         q.status(QW_ATA_STATUS_FAILING).raw(198, 1).raw(197, 2).raw(187, 3).raw(5, 4),
         Verdict::danger,
         {Finding::ataStatusFailing(), Finding::ataReallocatedSectors(4),
          Finding::ataReportedUncorrectable(3), Finding::ataPendingSectors(2),
          Finding::ataOfflineUncorrectable(1)}},
    };
    // Each row is judged through both entry points, so a reading judged alone and one judged as a
    // read outcome must not drift apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AtaReading reading = c.pages.decode();
        EXPECT_EQ(HealthJudge::assess(reading), (Assessment{c.verdict, c.findings}));
        EXPECT_EQ(HealthJudge::assess(ReadOutcome::readAta(reading)),
                  (Assessment{c.verdict, c.findings}));
    }
}

// A QEMU reading whose RETURN STATUS is forced to failing, used to show that growth findings are
// appended without lowering a danger verdict.
AtaReading failingStatus() {
    AtaReading r = qemu();
    r.status = AtaSmartStatus::failing;
    return r;
}

// Wraps a reading as a SATA disk named sda with the given history, so that assess(DiskInfo)
// combines the reading's findings with the history's.
DiskInfo sataDisk(const AtaReading& reading, std::optional<HistoryStatus> history) {
    return DiskInfo("sda", std::string("QEMU HARDDISK"), Connection::sata(), 1073741824, false, {},
                    ReadOutcome::readAta(reading), std::move(history));
}

// The first count feeds ataBadSectorsIncreasing and the second ataConnectionErrorsIncreasing.
// Under the rows below, (3, 0) yields only bad-sector growth and (0, 4) only connection growth.
HistoryStatus comparedWith(std::uint64_t badSectors, std::uint64_t connectionErrors) {
    HistoryComparison c;
    c.ata = AtaHistoryDelta{badSectors, connectionErrors};
    return HistoryStatus::compared(c);
}

// Growth findings come after the reading's own, as in "growth keeps danger". Growth in connection
// errors alone leaves the disk healthy. A zero delta or a first reading adds nothing.
TEST(AtaHealthJudge, HistoryGrowth) {
    struct HistoryCase {
        const char* name;
        AtaReading reading;
        std::optional<HistoryStatus> history;
        Verdict verdict;
        std::vector<Finding> findings;
    };
    const std::vector<HistoryCase> cases = {
        {"connection errors grew: the cable, not the disk",
         withRaw(qemu(), 199, 9),
         comparedWith(0, 4),
         Verdict::healthy,
         {Finding::ataConnectionErrorsIncreasing(4)}},
        {"reallocated grew",
         withRaw(qemu(), 5, 3),
         comparedWith(3, 0),
         Verdict::caution,
         {Finding::ataReallocatedSectors(3), Finding::ataBadSectorsIncreasing(3)}},
        {"growth keeps danger",
         failingStatus(),
         comparedWith(2, 1),
         Verdict::danger,
         {Finding::ataStatusFailing(), Finding::ataBadSectorsIncreasing(2),
          Finding::ataConnectionErrorsIncreasing(1)}},
        {"nothing grew", qemu(), comparedWith(0, 0), Verdict::healthy, {}},
        {"first time", qemu(), HistoryStatus::firstTime(), Verdict::healthy, {}},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HealthJudge::assess(sataDisk(c.reading, c.history)),
                  (Assessment{c.verdict, c.findings}));
    }
}

// The connection finding alone gives healthy. Paired with a pending-sector finding, the verdict is
// the caution that the pending sectors bring.
TEST(AtaHealthJudge, OnlyTheConnectionFindingLeavesTheVerdictAlone) {
    EXPECT_FALSE(Finding::ataConnectionErrorsIncreasing(1).affectsVerdict());
    EXPECT_EQ(HealthJudge::verdictFor({Finding::ataConnectionErrorsIncreasing(1)}),
              Verdict::healthy);
    EXPECT_EQ(HealthJudge::verdictFor(
                  {Finding::ataConnectionErrorsIncreasing(1), Finding::ataPendingSectors(1)}),
              Verdict::caution);
    // Each of these four findings must be danger on its own. Heat and growing bad sectors stay
    // below it.
    const std::vector<Finding> dangers = {
        Finding::ataStatusFailing(), Finding::ataAttributeFailing(5), Finding::ataManyBadSectors(1),
        Finding::ataSelfTestFailed(1, 0)};
    for (const Finding& f : dangers) EXPECT_TRUE(f.isDanger());
    EXPECT_FALSE(Finding::ataTooHot().isDanger());
    EXPECT_FALSE(Finding::ataBadSectorsIncreasing(1).isDanger());
}

}  // namespace
}  // namespace quenwick
