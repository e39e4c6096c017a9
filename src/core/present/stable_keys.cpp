/*
 * Turns each health enum into the fixed English key that machine-readable output carries, with one
 * switch per enum; severity grades a single finding from its danger and verdict flags. Every
 * function returns a literal and reads no locale, so the same value always yields the same word.
 * Each switch names its last enumerator with a bare break and lets the return after the switch
 * supply that key. A value matching no case, such as an integer cast into the enum, lands there
 * too.
 */
#include "core/present/stable_keys.h"

#include <cerrno>

namespace quenwick::StableKeys {

// A verdict that could not be read has its own key, unreadable, rather than being folded into
// danger or caution.
std::string verdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return "healthy";
        case Verdict::caution:
            return "caution";
        case Verdict::danger:
            return "danger";
        case Verdict::unreadable:
            break;
    }
    return "unreadable";
}

// The kind alone picks the key; how serious the finding is gets graded separately by severity
// below.
std::string finding(Finding::Kind kind) {
    switch (kind) {
        case Finding::Kind::otherWarning:
            return "otherWarning";
        case Finding::Kind::wearHigh:
            return "wearHigh";
        case Finding::Kind::wearPastEstimate:
            return "wearPastEstimate";
        case Finding::Kind::mediaErrors:
            return "mediaErrors";
        case Finding::Kind::mediaErrorsIncreasing:
            return "mediaErrorsIncreasing";
        case Finding::Kind::spareBelowThreshold:
            return "spareBelowThreshold";
        case Finding::Kind::reliabilityDegraded:
            return "reliabilityDegraded";
        case Finding::Kind::readOnly:
            return "readOnly";
        case Finding::Kind::volatileBackupFailed:
            return "volatileBackupFailed";
        case Finding::Kind::persistentMemoryReadOnly:
            return "persistentMemoryReadOnly";
        case Finding::Kind::ataStatusFailing:
            return "ataStatusFailing";
        case Finding::Kind::ataAttributeFailing:
            return "ataAttributeFailing";
        case Finding::Kind::ataManyBadSectors:
            return "ataManyBadSectors";
        case Finding::Kind::ataSelfTestFailed:
            return "ataSelfTestFailed";
        case Finding::Kind::ataReallocatedSectors:
            return "ataReallocatedSectors";
        case Finding::Kind::ataReportedUncorrectable:
            return "ataReportedUncorrectable";
        case Finding::Kind::ataPendingSectors:
            return "ataPendingSectors";
        case Finding::Kind::ataOfflineUncorrectable:
            return "ataOfflineUncorrectable";
        case Finding::Kind::ataAttributeFailedInPast:
            return "ataAttributeFailedInPast";
        case Finding::Kind::ataOldAgeAttributeFailing:
            return "ataOldAgeAttributeFailing";
        case Finding::Kind::ataTooHot:
            return "ataTooHot";
        case Finding::Kind::ataBadSectorsIncreasing:
            return "ataBadSectorsIncreasing";
        case Finding::Kind::ataConnectionErrorsIncreasing:
            return "ataConnectionErrorsIncreasing";
        case Finding::Kind::temperatureWarning:
            break;
    }
    return "temperatureWarning";
}

// Only the kind is written: the interconnect text an other connection carries never reaches the
// key, so every unrecognised bus shares the key other.
std::string connection(Connection::Kind kind) {
    switch (kind) {
        case Connection::Kind::builtIn:
            return "builtIn";
        case Connection::Kind::usb:
            return "usb";
        case Connection::Kind::externalPCIe:
            return "externalPCIe";
        case Connection::Kind::sata:
            return "sata";
        case Connection::Kind::other:
            break;
    }
    return "other";
}

// Takes the whole reason, not just its kind, because failed splits in two. A failed whose code
// equals EACCES but whose origin is deviceStatus stays failed, while the same code from openErrno
// becomes needsAdmin.
std::string reason(const UnreadableReason& reason) {
    switch (reason.kind()) {
        case UnreadableReason::Kind::notSupported:
            return "notSupported";
        case UnreadableReason::Kind::failed:
            // The same split the reason's text makes: refused rights are fixable by the reader.
            if (reason.isRefusal()) return "needsAdmin";
            return "failed";
        case UnreadableReason::Kind::usbBridge:
            return "usbBridge";
        case UnreadableReason::Kind::smartUnsupported:
            return "smartUnsupported";
        case UnreadableReason::Kind::smartOff:
            return "smartOff";
        case UnreadableReason::Kind::asleep:
            return "asleep";
        case UnreadableReason::Kind::ataDataInvalid:
            return "ataDataInvalid";
        case UnreadableReason::Kind::timedOut:
            return "timedOut";
        case UnreadableReason::Kind::usbBridgeRefused:
            return "usbBridgeRefused";
        case UnreadableReason::Kind::invalidValues:
            break;
    }
    return "invalidValues";
}

// The key follows only the kind; the comparison a compared status carries is not consulted.
std::string history(HistoryStatus::Kind kind) {
    switch (kind) {
        case HistoryStatus::Kind::compared:
            return "compared";
        case HistoryStatus::Kind::firstTime:
            return "firstTime";
        case HistoryStatus::Kind::notComparable:
            break;
    }
    return "notComparable";
}

// unknown is also the AtaReading default, so a reading that never got a RETURN STATUS answer emits
// unknown.
std::string ataStatus(AtaSmartStatus status) {
    switch (status) {
        case AtaSmartStatus::passed:
            return "passed";
        case AtaSmartStatus::failing:
            return "failing";
        case AtaSmartStatus::unknown:
            break;
    }
    return "unknown";
}

}  // namespace quenwick::StableKeys

namespace quenwick::StableKeys {

// isDanger is tested first, so a finding that is both danger and affects the verdict reads danger,
// not caution; one that is neither reads info.
std::string severity(const Finding& finding) {
    if (finding.isDanger()) return "danger";
    return finding.affectsVerdict() ? "caution" : "info";
}

}  // namespace quenwick::StableKeys
