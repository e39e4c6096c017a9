/*
 * Turns a disk's health reading into a verdict and the findings behind it, then adds findings for
 * error counts that rose since an earlier launch. assess(DiskInfo) calls assess(ReadOutcome),
 * which hands a SMART reading or an ATA reading to its own assess, or answers unreadable with no
 * findings. Each verdict comes from verdictFor over the findings, so the findings are pushed first
 * and the verdict is set after them. Findings are pushed in a fixed order, and that order is the
 * order of the list.
 */
#include "core/health/health_judge.h"

#include <cmath>
#include <limits>

namespace quenwick {

// Nine kinds are danger: the spare, reliability, read-only, backup and persistent-memory warnings,
// the ATA status, a failing pre-failure attribute, too many bad sectors and a failed self-test;
// every other kind is at most caution.
bool Finding::isDanger() const {
    switch (kind_) {
        case Kind::spareBelowThreshold:
        case Kind::reliabilityDegraded:
        case Kind::readOnly:
        case Kind::volatileBackupFailed:
        case Kind::persistentMemoryReadOnly:
        case Kind::ataStatusFailing:
        case Kind::ataAttributeFailing:
        case Kind::ataManyBadSectors:
        case Kind::ataSelfTestFailed:
            return true;
        default:
            return false;
    }
}

bool Finding::affectsVerdict() const {
    return kind_ != Kind::ataConnectionErrorsIncreasing;
}

namespace HealthJudge {

// Returns at the first danger finding. An empty list, or one holding only connection-error
// findings, stays healthy.
Verdict verdictFor(const std::vector<Finding>& findings) {
    bool caution = false;
    for (const auto& f : findings) {
        if (f.isDanger()) return Verdict::danger;
        caution = caution || f.affectsVerdict();
    }
    return caution ? Verdict::caution : Verdict::healthy;
}

namespace {

// Drops the fraction; 2^64 and above saturate.
std::uint64_t saturatingCount(double value) {
    // The literal is 2^64; converting a double at or above it to uint64_t is undefined behaviour,
    // so it saturates first.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}
}  // namespace

Assessment assess(const SMARTReading& r) {
    const std::uint8_t cw = r.criticalWarning;
    std::vector<Finding> findings;
    // A spare of zero counts as below threshold even when the threshold is also zero; bit 0 of the
    // warning byte raises the same finding.
    if ((cw & 0x01) || r.availableSpare == 0 || r.availableSpare < r.spareThreshold) {
        findings.push_back(Finding::spareBelowThreshold());
    }
    if (cw & 0x04) findings.push_back(Finding::reliabilityDegraded());
    if (cw & 0x08) findings.push_back(Finding::readOnly());
    if (cw & 0x10) findings.push_back(Finding::volatileBackupFailed());
    if (cw & 0x20) findings.push_back(Finding::persistentMemoryReadOnly());
    if (cw & 0x02) findings.push_back(Finding::temperatureWarning());
    // Bits 6 and 7 make one finding carrying the masked byte: 0xC3 gives otherWarning(0xC0) beside
    // the spare and temperature findings.
    if (cw & 0xC0) findings.push_back(Finding::otherWarning(static_cast<std::uint8_t>(cw & 0xC0)));
    // 100 or more gives only wearPastEstimate; from wearCautionPercent (80) to 99 gives wearHigh,
    // so 85 gives wearHigh(85).
    if (r.percentageUsed >= 100) {
        findings.push_back(Finding::wearPastEstimate(r.percentageUsed));
    } else if (r.percentageUsed >= wearCautionPercent) {
        findings.push_back(Finding::wearHigh(r.percentageUsed));
    }
    if (!r.mediaErrors.isZero()) findings.push_back(Finding::mediaErrors(r.mediaErrors));
    // A failed self-test that still counts, judged and told as a failed ATA self-test: the
    // self-test codes 1h and 2h are the ATA tests' numbers, any other is told as a self-test.
    if (r.selfTest && r.selfTest->failure)
        findings.push_back(Finding::ataSelfTestFailed(r.selfTest->failure->test,
                                                      r.selfTest->failure->powerOnHours));
    Assessment a;
    a.verdict = verdictFor(findings);
    a.findings = std::move(findings);
    return a;
}

Assessment assess(const ReadOutcome& outcome) {
    if (const SMARTReading* r = outcome.reading()) return assess(*r);
    if (const AtaReading* r = outcome.ataReading()) return assess(*r);
    return Assessment{Verdict::unreadable, {}};
}

Assessment assess(const DiskInfo& disk) {
    Assessment a = assess(disk.outcome);
    // Without history or a comparison, the outcome's assessment is returned as it stands.
    if (!disk.history) return a;
    const HistoryComparison* c = disk.history->comparison();
    if (c == nullptr) return a;
    // NaN fails this comparison and so changes nothing.
    if (c->mediaErrorsDelta > 0)
        a.findings.push_back(Finding::mediaErrorsIncreasing(saturatingCount(c->mediaErrorsDelta)));
    // Bad-sector and connection findings come only from an ATA comparison.
    if (c->ata && c->ata->badSectorsAdded > 0)
        a.findings.push_back(Finding::ataBadSectorsIncreasing(c->ata->badSectorsAdded));
    if (c->ata && c->ata->connectionErrorsAdded > 0)
        a.findings.push_back(Finding::ataConnectionErrorsIncreasing(c->ata->connectionErrorsAdded));
    // A disk already in danger or unreadable keeps that verdict.
    if (a.verdict == Verdict::healthy || a.verdict == Verdict::caution)
        a.verdict = verdictFor(a.findings);
    return a;
}

}  // namespace HealthJudge
}  // namespace quenwick
