/*
 * Checks HealthJudge on NVMe SMART readings. A healthy baseline is changed one condition at a
 * time, and the resulting verdict and findings are compared whole. The critical-warning byte maps
 * to findings in a fixed order, with reserved bits merged into one finding. Wear gives two kinds
 * of caution, and media errors give caution. History adds media-error growth after the reading's
 * findings, even to an unreadable verdict, and every unreadable reason yields no findings.
 */
#include "core/health/health_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenwick {
namespace {

// Spare 100 against a threshold of 10, 40 °C and no warning bits give no findings. Counters are
// pairs whose second member is the high half, as the "media errors in the high half only" row sets
// {0, 1}.
SMARTReading healthyReading() {
    SMARTReading r;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.temperatureCelsius = 40;
    r.powerOnHours = {100, 0};
    return r;
}

TEST(HealthJudge, HealthyReadingHasNoFindings) {
    EXPECT_EQ(HealthJudge::assess(healthyReading()), (Assessment{Verdict::healthy, {}}));
}

// With 0xFF every bit is set. The five danger bits (0, 2, 3, 4, 5) come first in bit order, then
// temperature bit 1, then bits 6 and 7 merged into one otherWarning(0x40 | 0x80 = 0xC0). Wear 85
// and three media errors follow.
TEST(HealthJudge, EveryWarningBitInOrder) {
    SMARTReading r = healthyReading();
    r.criticalWarning = 0xFF;
    r.percentageUsed = 85;
    r.mediaErrors = {3, 0};
    const Assessment a = HealthJudge::assess(r);
    const std::vector<Finding> expected = {
        Finding::spareBelowThreshold(),
        Finding::reliabilityDegraded(),
        Finding::readOnly(),
        Finding::volatileBackupFailed(),
        Finding::persistentMemoryReadOnly(),
        Finding::temperatureWarning(),
        Finding::otherWarning(0xC0),
        Finding::wearHigh(85),
        Finding::mediaErrors({3, 0}),
    };
    EXPECT_EQ(a.findings, expected);
    EXPECT_EQ(a.verdict, Verdict::danger);
}

// Rows to note: spare equal to its threshold is healthy, yet spare 0 with threshold 0 is still
// danger. Bit 0 together with a low spare gives one finding, not two. Wear 80–99 gives wearHigh
// and 100 or more gives wearPastEstimate, both caution. A reserved bit alone is caution.
TEST(HealthJudge, SingleConditions) {
    struct Case {
        const char* name;
        // A captureless lambda converts to this plain function pointer, so the rows cannot capture
        // state.
        void (*change)(SMARTReading&);
        Verdict verdict;
        std::vector<Finding> findings;
    };
    const std::vector<Case> cases = {
        {"spare equals threshold",
         [](SMARTReading& r) { r.availableSpare = 10; },
         Verdict::healthy,
         {}},
        {"spare below threshold",
         [](SMARTReading& r) { r.availableSpare = 9; },
         Verdict::danger,
         {Finding::spareBelowThreshold()}},
        {"spare and threshold 0",
         [](SMARTReading& r) { r.availableSpare = 0, r.spareThreshold = 0; },
         Verdict::danger,
         {Finding::spareBelowThreshold()}},
        {"bit 0 and low spare add one finding",
         [](SMARTReading& r) { r.criticalWarning = 1, r.availableSpare = 0; },
         Verdict::danger,
         {Finding::spareBelowThreshold()}},
        {"wear 79", [](SMARTReading& r) { r.percentageUsed = 79; }, Verdict::healthy, {}},
        {"wear 80",
         [](SMARTReading& r) { r.percentageUsed = 80; },
         Verdict::caution,
         {Finding::wearHigh(80)}},
        {"wear 99",
         [](SMARTReading& r) { r.percentageUsed = 99; },
         Verdict::caution,
         {Finding::wearHigh(99)}},
        {"wear 100",
         [](SMARTReading& r) { r.percentageUsed = 100; },
         Verdict::caution,
         {Finding::wearPastEstimate(100)}},
        {"wear 255",
         [](SMARTReading& r) { r.percentageUsed = 255; },
         Verdict::caution,
         {Finding::wearPastEstimate(255)}},
        {"temperature bit",
         [](SMARTReading& r) { r.criticalWarning = 0x02; },
         Verdict::caution,
         {Finding::temperatureWarning()}},
        // Each critical-warning bit alone, so that two swapped bits cannot pass unseen.
        {"spare bit 0 alone",
         [](SMARTReading& r) { r.criticalWarning = 0x01; },
         Verdict::danger,
         {Finding::spareBelowThreshold()}},
        {"reliability bit 2 alone",
         [](SMARTReading& r) { r.criticalWarning = 0x04; },
         Verdict::danger,
         {Finding::reliabilityDegraded()}},
        {"volatile backup bit 4 alone",
         [](SMARTReading& r) { r.criticalWarning = 0x10; },
         Verdict::danger,
         {Finding::volatileBackupFailed()}},
        {"persistent memory bit 5 alone",
         [](SMARTReading& r) { r.criticalWarning = 0x20; },
         Verdict::danger,
         {Finding::persistentMemoryReadOnly()}},
        {"reserved bit 7 alone",
         [](SMARTReading& r) { r.criticalWarning = 0x80; },
         Verdict::caution,
         {Finding::otherWarning(0x80)}},
        {"reserved bit 6",
         [](SMARTReading& r) { r.criticalWarning = 0x40; },
         Verdict::caution,
         {Finding::otherWarning(0x40)}},
        {"reserved bits 6 and 7",
         [](SMARTReading& r) { r.criticalWarning = 0xC0; },
         Verdict::caution,
         {Finding::otherWarning(0xC0)}},
        {"media errors in the high half only",
         [](SMARTReading& r) {
             r.mediaErrors = {0, 1};
         },
         Verdict::caution,
         {Finding::mediaErrors({0, 1})}},
        {"read-only bit",
         [](SMARTReading& r) { r.criticalWarning = 0x08; },
         Verdict::danger,
         {Finding::readOnly()}},
    };
    for (const auto& c : cases) {
        // A fresh baseline for each row keeps one row's change out of the next.
        SMARTReading r = healthyReading();
        c.change(r);
        EXPECT_EQ(HealthJudge::assess(r), (Assessment{c.verdict, c.findings})) << c.name;
    }
}

// The five danger findings come from critical-warning bits. Temperature, wear, media errors, their
// growth and reserved bits all stay below danger.
TEST(HealthJudge, OnlyTheFiveDangerFindings) {
    EXPECT_TRUE(Finding::spareBelowThreshold().isDanger());
    EXPECT_TRUE(Finding::reliabilityDegraded().isDanger());
    EXPECT_TRUE(Finding::readOnly().isDanger());
    EXPECT_TRUE(Finding::volatileBackupFailed().isDanger());
    EXPECT_TRUE(Finding::persistentMemoryReadOnly().isDanger());
    EXPECT_FALSE(Finding::temperatureWarning().isDanger());
    EXPECT_FALSE(Finding::wearPastEstimate(255).isDanger());
    EXPECT_FALSE(Finding::mediaErrors({1, 0}).isDanger());
    EXPECT_FALSE(Finding::mediaErrorsIncreasing(1).isDanger());
    EXPECT_FALSE(Finding::otherWarning(0x80).isDanger());
}

// A built-in NVMe disk. A given delta sets a compared history holding only mediaErrorsDelta, while
// nullopt leaves the history unset.
DiskInfo diskWith(ReadOutcome outcome, std::optional<double> mediaErrorsDelta) {
    DiskInfo d("nvme0n1", std::nullopt, Connection::builtIn(), 0, true, {}, std::move(outcome));
    if (mediaErrorsDelta) {
        HistoryComparison c;
        c.mediaErrorsDelta = *mediaErrorsDelta;
        d.history = HistoryStatus::compared(c);
    }
    return d;
}

// The delta is a double that the judge turns into a count: 4 gives 4, 0 and NaN give nothing, and
// 2.9 is cut down to 2.
TEST(HealthJudge, HistoryOnADisk) {
    const auto healthy = ReadOutcome::read(healthyReading());
    EXPECT_EQ(HealthJudge::assess(diskWith(healthy, 4)),
              (Assessment{Verdict::caution, {Finding::mediaErrorsIncreasing(4)}}));
    EXPECT_EQ(HealthJudge::assess(diskWith(healthy, 0)), (Assessment{Verdict::healthy, {}}));
    EXPECT_EQ(HealthJudge::assess(diskWith(healthy, std::nan(""))),
              (Assessment{Verdict::healthy, {}}));
    EXPECT_EQ(HealthJudge::assess(diskWith(healthy, 2.9)),
              (Assessment{Verdict::caution, {Finding::mediaErrorsIncreasing(2)}}));
    // 1e30 is beyond uint64_t, so the count is held at its maximum instead of wrapping.
    EXPECT_EQ(HealthJudge::assess(diskWith(healthy, 1e30)).findings,
              std::vector<Finding>{
                  Finding::mediaErrorsIncreasing(std::numeric_limits<std::uint64_t>::max())});

    SMARTReading bad = healthyReading();
    bad.criticalWarning = 0x04;
    // Growth is appended after reliabilityDegraded and leaves the danger verdict as it is.
    EXPECT_EQ(HealthJudge::assess(diskWith(ReadOutcome::read(bad), 2)),
              (Assessment{Verdict::danger,
                          {Finding::reliabilityDegraded(), Finding::mediaErrorsIncreasing(2)}}));

    const auto unreadable = ReadOutcome::unreadable(UnreadableReason::invalidValues());
    // An unreadable reading keeps its unreadable verdict, but growth recorded in history is still
    // reported.
    EXPECT_EQ(HealthJudge::assess(diskWith(unreadable, 1)),
              (Assessment{Verdict::unreadable, {Finding::mediaErrorsIncreasing(1)}}));

    DiskInfo first = diskWith(healthy, std::nullopt);
    // A first reading has nothing to compare, so it adds no finding.
    first.history = HistoryStatus::firstTime();
    EXPECT_EQ(HealthJudge::assess(first), (Assessment{Verdict::healthy, {}}));
}

TEST(HealthJudge, EveryUnreadableReasonHasNoFindings) {
    // One reason of each kind; none of them may produce a finding.
    for (const auto& reason :
         {UnreadableReason::notSupported(Connection::sata()), UnreadableReason::failed(13),
          UnreadableReason::usbBridge(), UnreadableReason::invalidValues()}) {
        EXPECT_EQ(HealthJudge::assess(ReadOutcome::unreadable(reason)),
                  (Assessment{Verdict::unreadable, {}}));
    }
}

}  // namespace
}  // namespace quenwick
