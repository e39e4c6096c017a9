/*
 * Picks the probe for a disk's health source and turns its answer into a ReadOutcome. A whole-disk
 * ATA node goes to the ATA path in full. Any other node is read as an NVMe controller: first its
 * health log, then, only when that succeeds, its Device Self-test log. outcomeFrom maps the
 * probe's code to an outcome. On success it copies the health fields into a SMARTReading, decodes
 * the self-test log when one was read, and drops a reading that fails its plausibility check.
 */
#include "core/health/read_health.h"

#include <array>

#include "core/health/nvme_self_test.h"

namespace quenwick::DiskScanner {

namespace {

// Passes the probe's halves to Counter128 as low, then high.
Counter128 counter(const qw_u128& v) {
    return Counter128{v.low, v.high};
}

// Only these three codes name where the errno came from; any other code is reported with
// Origin::other.
UnreadableReason::Origin originOf(int code) {
    switch (code) {
        case QW_SMART_OPEN_FAILED:
            return UnreadableReason::Origin::openErrno;
        case QW_SMART_READ_FAILED:
            return UnreadableReason::Origin::commandErrno;
        case QW_SMART_DEVICE_STATUS:
            return UnreadableReason::Origin::deviceStatus;
        default:
            return UnreadableReason::Origin::other;
    }
}

}  // namespace

// decode reads logSize bytes from the buffer sized by the probe's constant; this keeps the two
// sizes equal at compile time.
static_assert(NvmeSelfTest::logSize == QW_NVME_SELFTEST_LOG_SIZE);

ReadOutcome outcomeFrom(int code, const qw_smart_result& result, std::int32_t status,
                        const Connection& connection, const std::uint8_t* selfTestLog) {
    switch (code) {
        case QW_SMART_OUT_OF_RANGE:
            return ReadOutcome::unreadable(UnreadableReason::invalidValues());
        case QW_SMART_NO_DEVICE:
            // A USB disk without a health source is reported as the bridge's lack, not as an
            // unsupported connection.
            if (connection.kind() == Connection::Kind::usb)
                return ReadOutcome::unreadable(UnreadableReason::usbBridge());
            return ReadOutcome::unreadable(UnreadableReason::notSupported(connection));
        case QW_SMART_OK: {
            SMARTReading reading;
            reading.criticalWarning = result.critical_warning;
            reading.availableSpare = result.available_spare;
            reading.spareThreshold = result.spare_threshold;
            reading.percentageUsed = result.percentage_used;
            // Without the probe's valid flag the temperature is left unset.
            if (result.temperature_valid != 0)
                reading.temperatureCelsius = result.temperature_celsius;
            reading.mediaErrors = counter(result.media_errors);
            reading.errorLogEntries = counter(result.error_log_entries);
            reading.dataUnitsWritten = counter(result.data_units_written);
            reading.powerOnHours = counter(result.power_on_hours);
            reading.criticalTemperatureMinutes = result.critical_temperature_minutes;
            // Absent both when no log was read and when decode rejects a garbled header.
            if (selfTestLog) reading.selfTest = NvmeSelfTest::decode(selfTestLog);
            // An implausible reading gets the same reason as a value the probe found out of range.
            if (!reading.isPlausible())
                return ReadOutcome::unreadable(UnreadableReason::invalidValues());
            return ReadOutcome::read(reading);
        }
        default:
            return ReadOutcome::unreadable(UnreadableReason::failed(status, originOf(code)));
    }
}

ReadOutcome readHealth(const std::optional<std::string>& device, const Connection& connection,
                       const std::optional<std::string>& usbBridge) {
    // ATA nodes are checked first, so they never reach the NVMe probe.
    if (device && isAtaSource(*device))
        return readAtaHealth(*device, connection, qw_ata_linux_transport(), usbBridge);
    qw_smart_result result{};
    std::int32_t status = 0;
    // A disk without a health source (USB without ATA pass-through, virtio, ...) gets code 1, as a
    // device without the capability does on the original platform.
    const int code =
        device ? qw_nvme_read_smart(device->c_str(), &result, &status) : QW_SMART_NO_DEVICE;
    if (code != QW_SMART_OK) return outcomeFrom(code, result, status, connection);
    // The self-test log beside the health log; a controller without self-tests refuses it.
    std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE> log{};
    // Only whether the self-test read succeeded matters; its status is discarded.
    std::int32_t ignored = 0;
    const bool haveLog = qw_nvme_get_selftest_log(qw_nvme_linux_transport(), device->c_str(),
                                                  log.data(), &ignored) == QW_SMART_OK;
    return outcomeFrom(code, result, status, connection, haveLog ? log.data() : nullptr);
}

}  // namespace quenwick::DiskScanner
