/*
 * Reads ATA disks and maps the ATA probe's codes to a ReadOutcome. Behind USB, most signs of
 * failure become the bridge's refusal. A process-wide set remembers the identities of bridges that
 * refused. readAtaHealth checks that set before sending anything, probes, maps the result with
 * ataOutcomeFrom, then passes the outcome to rememberBridgeOutcome. Every access to the set holds
 * its mutex, so scans on several threads may share it; forgetRefusedBridges empties it.
 */
#include <cerrno>
#include <mutex>
#include <set>

#include "core/base/name_shape.h"
#include "core/health/ata_pages.h"
#include "core/health/read_health.h"

namespace quenwick::DiskScanner {

namespace {

// Scans may run on worker threads; the set lives as long as the process.
struct RefusedBridges {
    // Guards identities; each reader and writer below takes it.
    std::mutex mutex;
    std::set<std::string> identities;
};

// A function-local static, built once on first call even when threads race to it.
RefusedBridges& refusedBridges() {
    static RefusedBridges bridges;
    return bridges;
}

bool isUsb(const Connection& connection) {
    return connection.kind() == Connection::Kind::usb;
}

}  // namespace

// Strips the five characters of "/dev/" before checking the name's shape.
bool isAtaSource(const std::string& source) {
    return source.starts_with("/dev/") &&
           NameShape::isScsiDiskName(std::string_view(source).substr(5));
}

ReadOutcome ataOutcomeFrom(int code, const qw_ata_pages& pages, std::int32_t status,
                           const Connection& connection) {
    // Whether refusal applies is decided by the connection kind alone, not by usbBridge.
    const bool usb = isUsb(connection);
    const auto refused = [] {
        return ReadOutcome::unreadable(UnreadableReason::usbBridgeRefused());
    };
    switch (code) {
        case QW_ATA_OK:
            // An OK code with pages that fail decoding is treated like QW_ATA_BAD_DATA.
            if (auto reading = AtaPages::decode(pages))
                return ReadOutcome::readAta(std::move(*reading));
            return usb ? refused() : ReadOutcome::unreadable(UnreadableReason::ataDataInvalid());
        case QW_ATA_NO_DEVICE:
            if (usb) return ReadOutcome::unreadable(UnreadableReason::usbBridge());
            return ReadOutcome::unreadable(UnreadableReason::notSupported(connection));
        // Asleep and no-SMART mean the same with or without an adapter.
        case QW_ATA_ASLEEP:
            return ReadOutcome::unreadable(UnreadableReason::asleep());
        case QW_ATA_NO_SMART:
            return ReadOutcome::unreadable(UnreadableReason::smartUnsupported());
        case QW_ATA_SMART_OFF:
            // Behind an adapter an aborted SMART READ DATA may be the adapter's doing; only the
            // disk's own IDENTIFY word (status 0) proves SMART is off there.
            if (usb && status != 0) return refused();
            return ReadOutcome::unreadable(UnreadableReason::smartOff());
        case QW_ATA_BAD_DATA:
            return usb ? refused() : ReadOutcome::unreadable(UnreadableReason::ataDataInvalid());
        case QW_ATA_REFUSED:
            // A libata disk that refuses pass-through has failed the command, not a bridge.
            return usb ? refused() : ReadOutcome::unreadable(UnreadableReason::failed(EIO));
        case QW_ATA_COMMAND_FAILED:
            // EACCES and EPERM are local permission errors, not the adapter's doing, so even on
            // USB they fall through to the errno reasons below.
            if (usb && status != EACCES && status != EPERM) return refused();
            // The probe sent nothing after the command that timed out; the disk has its own reason.
            if (status == ETIMEDOUT) return ReadOutcome::unreadable(UnreadableReason::timedOut());
            return ReadOutcome::unreadable(
                UnreadableReason::failed(status, UnreadableReason::Origin::commandErrno));
        case QW_ATA_OPEN_FAILED:
            return ReadOutcome::unreadable(
                UnreadableReason::failed(status, UnreadableReason::Origin::openErrno));
        default:
            // Unknown codes keep the status but name no origin.
            return ReadOutcome::unreadable(UnreadableReason::failed(status));
    }
}

void rememberBridgeOutcome(const std::optional<std::string>& usbBridge,
                           const Connection& connection, const ReadOutcome& outcome) {
    // Only a refusal from a USB disk whose bridge has an identity is stored. An asleep or
    // timed-out disk behind the same bridge is asked again next time.
    if (!usbBridge || !isUsb(connection) || !outcome.reason() ||
        outcome.reason()->kind() != UnreadableReason::Kind::usbBridgeRefused)
        return;
    RefusedBridges& bridges = refusedBridges();
    const std::lock_guard lock(bridges.mutex);
    // Inserting an identity already held leaves the set unchanged.
    bridges.identities.insert(*usbBridge);
}

ReadOutcome readAtaHealth(const std::string& node, const Connection& connection,
                          const qw_ata_transport* transport,
                          const std::optional<std::string>& usbBridge) {
    if (usbBridge && isUsb(connection)) {
        RefusedBridges& bridges = refusedBridges();
        // The lock ends with this block, so it is not held while the probe runs.
        const std::lock_guard lock(bridges.mutex);
        if (bridges.identities.count(*usbBridge))
            return ReadOutcome::unreadable(UnreadableReason::usbBridgeRefused());
    }
    qw_ata_pages pages;
    std::int32_t status = 0;
    const int code = qw_ata_read_pages(transport, node.c_str(), &pages, &status);
    ReadOutcome outcome = ataOutcomeFrom(code, pages, status, connection);
    // Records a refusal from this read, so the next call for the same bridge returns at the check
    // above.
    rememberBridgeOutcome(usbBridge, connection, outcome);
    return outcome;
}

void forgetRefusedBridges() {
    RefusedBridges& bridges = refusedBridges();
    const std::lock_guard lock(bridges.mutex);
    bridges.identities.clear();
}

}  // namespace quenwick::DiskScanner
