#include "fixture_disks.h"

#include <cerrno>
#include <chrono>

namespace quenwick::fixtures {

namespace {

SMARTReading reading(std::uint8_t used, std::uint8_t spare, std::uint64_t mediaErrors,
                     std::uint64_t unitsWritten, std::uint64_t hours, double temperature) {
    SMARTReading r;
    r.availableSpare = spare;
    r.spareThreshold = 10;
    r.percentageUsed = used;
    r.temperatureCelsius = temperature;
    r.mediaErrors = Counter128{mediaErrors, 0};
    r.dataUnitsWritten = Counter128{unitsWritten, 0};
    r.powerOnHours = Counter128{hours, 0};
    return r;
}

}  // namespace

DiskInfo healthyBuiltIn() {
    HistoryComparison comparison;
    comparison.previousDate = std::chrono::system_clock::from_time_t(1765635780);
    comparison.wearDelta = 1;
    comparison.writtenDeltaBytes = 412.0e9;
    return DiskInfo("nvme0n1", std::string("Samsung SSD 980 PRO 1TB"), Connection::builtIn(),
                    1000204886016, true, {"Filesystem root", "home"},
                    ReadOutcome::read(reading(3, 100, 0, 58'000'000, 4120, 38)),
                    HistoryStatus::compared(comparison));
}

DiskInfo cautionWorn() {
    return DiskInfo("nvme1n1", std::string("WD Blue SN570 500GB"), Connection::externalPCIe(),
                    500107862016, true, {"Backup"},
                    ReadOutcome::read(reading(85, 64, 0, 310'000'000, 21876, 47)),
                    HistoryStatus::firstTime());
}

DiskInfo dangerMediaErrors() {
    SMARTReading r = reading(104, 4, 37, 912'000'000, 40211, 71);
    r.criticalWarning = 0x01 | 0x04 | 0x08;
    r.errorLogEntries = Counter128{212, 0};
    r.criticalTemperatureMinutes = 95;
    return DiskInfo("nvme2n1", std::string("Generic NVMe 256GB"), Connection::builtIn(),
                    256060514304, true, {}, ReadOutcome::read(r));
}

DiskInfo unreadableNeedsAdmin() {
    return DiskInfo("nvme3n1", std::string("KIOXIA EXCERIA 1TB"), Connection::builtIn(),
                    1000204886016, true, {"Data"},
                    ReadOutcome::unreadable(
                        UnreadableReason::failed(EACCES, UnreadableReason::Origin::openErrno)),
                    HistoryStatus::firstTime());
}

DiskInfo unreadableUsbBridge() {
    DiskInfo disk("sda", std::string("Extreme 55AE"), Connection::usb(), 2000398934016, true,
                  {"Photos"}, ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    disk.usbEnclosureName = "SanDisk Extreme 55AE";
    disk.usbHubName = "Generic USB3.0 Hub";
    return disk;
}

DiskInfo sataNotSupported() {
    return DiskInfo("sdb", std::string("ST2000DM008-2FR102"), Connection::sata(), 2000398934016,
                    false, {"Archive"},
                    ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::sata())));
}

std::vector<DiskInfo> all() {
    return {healthyBuiltIn(),       cautionWorn(),         dangerMediaErrors(),
            unreadableNeedsAdmin(), unreadableUsbBridge(), sataNotSupported()};
}

}  // namespace quenwick::fixtures
