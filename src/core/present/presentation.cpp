// What a disk is called, how it is attached, what its verdict and findings mean and why it could
// not be read.
#include "core/present/presentation.h"

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "core/text/l10n.h"

namespace quenwick::Presentation {

namespace {

std::string percent(double value, const std::string& locale) {
    // number rounds to a whole number half to even, so 12.5 shows as "12%".
    return number(value, locale) + "%";
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    // No parts give an empty string, and a single part gets no separator.
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// "0x" and the code's 32 bits as unsigned lower-case hexadecimal: -1 reads 0xffffffff.
std::string hexCode(std::int32_t code) {
    // Sixteen bytes are enough, since 32 bits need at most eight hexadecimal digits. to_chars
    // writes no terminator, so the string is built from buffer up to result.ptr; 255 reads "0xff".
    char buffer[16];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(code), 16);
    return "0x" + std::string(buffer, result.ptr);
}

// The self-test as the log names it; captive runs (81h-84h) are the same tests.
const char* selfTestKey(std::uint8_t test) {
    // Masking with 0x7F clears the captive bit, so 0x81 reads as 1 and maps to the short test.
    switch (test & 0x7F) {
        case 1:
            return "finding.ata.selfTestFailed.short";
        case 2:
            return "finding.ata.selfTestFailed.extended";
        case 3:
            return "finding.ata.selfTestFailed.conveyance";
        case 4:
            return "finding.ata.selfTestFailed.selective";
        default:
            return "finding.ata.selfTestFailed.other";
    }
}

std::string count(const Finding& finding, const std::string& locale) {
    // The count passes through double for number, which is exact only up to 2^53.
    return number(static_cast<double>(finding.count()), locale);
}

}  // namespace

std::string title(const DiskInfo& disk) {
    if (disk.isBuiltIn()) {
        // A built-in disk is named by what it is; its model number means little to people.
        return L10n::text(disk.isSolidState.value_or(false) ? "disk.builtInSSD"
                                                            : "disk.builtInDisk");
    }
    // An external disk's product name is shown as the disk reports it, untranslated.
    if (disk.productName) return *disk.productName;
    return L10n::text("disk.external");
}

std::string subtitle(const DiskInfo& disk, const std::string& locale) {
    std::vector<std::string> parts;
    if (!disk.volumeNames.empty()) {
        // Volume names are joined with the list separator first, and the whole group then becomes
        // one part of the subtitle.
        parts.push_back(join(disk.volumeNames, L10n::text("list.separator")));
    }
    // A zero size is left out, not shown as "0 B".
    if (disk.sizeBytes > 0) parts.push_back(bytes(static_cast<double>(disk.sizeBytes), locale));
    // The connection is added unconditionally, so the subtitle is never empty and always ends with
    // it.
    parts.push_back(connection(disk.connection));
    return join(parts, L10n::text("subtitle.separator"));
}

std::string connection(const Connection& connection) {
    switch (connection.kind()) {
        case Connection::Kind::builtIn:
            return L10n::text("connection.builtIn");
        case Connection::Kind::usb:
            return L10n::text("connection.usb");
        case Connection::Kind::externalPCIe:
            return L10n::text("connection.externalPCIe");
        case Connection::Kind::sata:
            return L10n::text("connection.sata");
        case Connection::Kind::other:
            break;
    }
    // The system's own word for the bus ("SCSI", "Virtio"); there is nothing to translate.
    return connection.otherText();
}

std::string verdictTitle(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return L10n::text("verdict.healthy");
        case Verdict::caution:
            return L10n::text("verdict.caution");
        case Verdict::danger:
            return L10n::text("verdict.danger");
        case Verdict::unreadable:
            break;
    }
    // Both unreadable and any value outside the enumerators reach this line.
    return L10n::text("verdict.unreadable");
}

std::string verdictSummary(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return L10n::text("summary.healthy");
        case Verdict::caution:
            return L10n::text("summary.caution");
        case Verdict::danger:
            return L10n::text("summary.danger");
        case Verdict::unreadable:
            break;
    }
    return L10n::text("summary.unreadable");
}

std::string reason(const UnreadableReason& reason) {
    switch (reason.kind()) {
        case UnreadableReason::Kind::notSupported:
            // Each says what the disk is and why it has no log, never "we read SATA disks" to
            // a SATA disk.
            if (reason.connection().kind() == Connection::Kind::sata)
                return L10n::text("reason.notSupported.sata");
            if (reason.connection() == Connection::other("Virtio"))
                return L10n::text("reason.notSupported.virtio");
            // The generic sentence names the connection, through the same wording that
            // connection() gives the subtitle.
            return L10n::text("reason.notSupported", {connection(reason.connection())});
        case UnreadableReason::Kind::failed:
            // The kernel refuses the health log to ordinary users. That is not a fault of the
            // disk, and a hexadecimal code would not tell anyone how to get past it.
            if (reason.isRefusal()) {
                return L10n::text("reason.needsAdmin");
            }
            // A failure code is shown as its 32-bit pattern, so -5 reads 0xfffffffb.
            return L10n::text("reason.failed", {hexCode(reason.code())});
        case UnreadableReason::Kind::usbBridge:
            return L10n::text("reason.usb");
        case UnreadableReason::Kind::smartUnsupported:
            return L10n::text("reason.smartUnsupported");
        case UnreadableReason::Kind::smartOff:
            return L10n::text("reason.smartOff");
        case UnreadableReason::Kind::asleep:
            return L10n::text("reason.asleep");
        case UnreadableReason::Kind::ataDataInvalid:
            return L10n::text("reason.ataInvalid");
        case UnreadableReason::Kind::usbBridgeRefused:
            return L10n::text("reason.usbRefused");
        case UnreadableReason::Kind::timedOut:
            return L10n::text("reason.timedOut");
        case UnreadableReason::Kind::invalidValues:
            break;
    }
    // invalidValues, and any value outside the enumerators, end here.
    return L10n::text("reason.invalid");
}

std::vector<std::string> reasonDetails(const DiskInfo& disk) {
    const auto* why = disk.outcome.reason();
    // Only a USB bridge reason has details; a readable disk, whose reason is null, and every other
    // reason get none.
    if (why == nullptr || why->kind() != UnreadableReason::Kind::usbBridge) return {};
    std::vector<std::string> lines;
    if (disk.usbEnclosureName)
        lines.push_back(L10n::text("usb.enclosure", {*disk.usbEnclosureName}));
    if (disk.usbHubName) lines.push_back(L10n::text("usb.hub", {*disk.usbHubName}));
    // This line is always last, and it appears even when neither the enclosure nor the hub is
    // named.
    lines.push_back(L10n::text("usb.otherCases"));
    return lines;
}

std::vector<std::string> notes(const ReadOutcome& outcome) {
    std::vector<std::string> lines;
    const AtaReading* r = outcome.ataReading();
    // Outcomes that hold no ATA reading have no notes.
    if (r == nullptr) return lines;
    // One sentence per note, in the reading's order; a repeated note gives a repeated sentence.
    for (const AtaNote note : r->notes) {
        switch (note) {
            case AtaNote::smartDataChecksum:
                lines.push_back(L10n::text("note.ata.smartDataChecksum"));
                break;
            case AtaNote::smartDataUnusable:
                lines.push_back(L10n::text("note.ata.smartDataUnusable"));
                break;
            case AtaNote::thresholdsUnusable:
                lines.push_back(L10n::text("note.ata.thresholdsUnusable"));
                break;
            case AtaNote::selfTestLogUnusable:
                lines.push_back(L10n::text("note.ata.selfTestLogUnusable"));
                break;
            case AtaNote::statisticsUnusable:
                lines.push_back(L10n::text("note.ata.statisticsUnusable"));
                break;
        }
    }
    return lines;
}

Severity severity(const Finding& finding) {
    // Danger is tested first, so a danger finding is never shown as a mere caution.
    if (finding.isDanger()) return Severity::danger;
    return finding.affectsVerdict() ? Severity::caution : Severity::note;
}

std::string severityName(Severity severity) {
    switch (severity) {
        case Severity::danger:
            return L10n::text("finding.severity.danger");
        case Severity::caution:
            return L10n::text("finding.severity.caution");
        case Severity::note:
            break;
    }
    return L10n::text("finding.severity.note");
}

std::string finding(const Finding& finding, const std::string& locale) {
    switch (finding.kind()) {
        case Finding::Kind::otherWarning:
            return L10n::text("finding.other");
        case Finding::Kind::wearHigh:
            // The wear value is shown as a percentage that can pass 100, so 104 reads "104%".
            return L10n::text("finding.wearHigh", {percent(finding.byteValue(), locale)});
        case Finding::Kind::wearPastEstimate:
            return L10n::text("finding.wearPast", {percent(finding.byteValue(), locale)});
        case Finding::Kind::mediaErrors:
            return L10n::text("finding.mediaErrors",
                              {number(finding.counter().approximate(), locale)});
        case Finding::Kind::mediaErrorsIncreasing:
            return L10n::text("finding.mediaErrorsIncreasing",
                              {number(static_cast<double>(finding.count()), locale)});
        case Finding::Kind::spareBelowThreshold:
            return L10n::text("finding.spare");
        case Finding::Kind::reliabilityDegraded:
            return L10n::text("finding.reliability");
        case Finding::Kind::readOnly:
            return L10n::text("finding.readOnly");
        case Finding::Kind::volatileBackupFailed:
            return L10n::text("finding.volatileBackup");
        case Finding::Kind::persistentMemoryReadOnly:
            return L10n::text("finding.pmrReadOnly");
        case Finding::Kind::ataStatusFailing:
            return L10n::text("finding.ata.statusFailing");
        case Finding::Kind::ataAttributeFailing:
            return L10n::text("finding.ata.attributeFailing",
                              {std::to_string(finding.byteValue())});
        case Finding::Kind::ataManyBadSectors:
            return L10n::text("finding.ata.manyBadSectors", {count(finding, locale)});
        case Finding::Kind::ataSelfTestFailed:
            // The message key depends on the self-test kind held in byteValue, and the count fills
            // the same placeholder in each key.
            return L10n::text(selfTestKey(finding.byteValue()), {count(finding, locale)});
        case Finding::Kind::ataReallocatedSectors:
            return L10n::text("finding.ata.reallocated", {count(finding, locale)});
        case Finding::Kind::ataReportedUncorrectable:
            return L10n::text("finding.ata.reportedUncorrectable", {count(finding, locale)});
        case Finding::Kind::ataPendingSectors:
            return L10n::text("finding.ata.pending", {count(finding, locale)});
        case Finding::Kind::ataOfflineUncorrectable:
            return L10n::text("finding.ata.offlineUncorrectable", {count(finding, locale)});
        case Finding::Kind::ataAttributeFailedInPast:
            return L10n::text("finding.ata.attributeFailedInPast",
                              {std::to_string(finding.byteValue())});
        case Finding::Kind::ataOldAgeAttributeFailing:
            return L10n::text("finding.ata.oldAgeAttributeFailing",
                              {std::to_string(finding.byteValue())});
        case Finding::Kind::ataTooHot:
            return L10n::text("finding.ata.tooHot");
        case Finding::Kind::ataBadSectorsIncreasing:
            return L10n::text("finding.ata.badSectorsIncreasing", {count(finding, locale)});
        case Finding::Kind::ataConnectionErrorsIncreasing:
            return L10n::text("finding.ata.connectionErrorsIncreasing", {count(finding, locale)});
        case Finding::Kind::temperatureWarning:
            break;
    }
    // temperatureWarning, and any value outside the enumerators, take the temperature sentence.
    return L10n::text("finding.temperature");
}

}  // namespace quenwick::Presentation
