#include "fixture_disks.h"

#include <cerrno>
#include <chrono>

#include "core/history_file.h"
#include "core/trends.h"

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

// A disk with the given readings in its history, compared with the one before the last.
DiskInfo withHistory(std::string bsdName, std::string product,
                     const std::vector<HistoryEntry>& entries, const SMARTReading& now) {
    HistoryComparison comparison;
    const HistoryEntry& before = entries[entries.size() - 2];
    comparison.previousDate = before.date;
    comparison.wearDelta = now.percentageUsed - before.percentageUsed;
    comparison.spareDelta = now.availableSpare - before.availableSpare;
    comparison.writtenDeltaBytes =
        double(now.dataUnitsWritten.low - before.writtenLow) * SMARTReading::bytesPerDataUnit;
    comparison.mediaErrorsDelta = double(now.mediaErrors.low - before.mediaErrorsLow);
    DiskInfo disk(std::move(bsdName), std::move(product), Connection::builtIn(), 2000398934016,
                  true, {"Projects"}, ReadOutcome::read(now), HistoryStatus::compared(comparison));
    disk.trends = Trends::fromHistory(entries);
    return disk;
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
                    ReadOutcome::unreadable(UnreadableReason::failed(EACCES)),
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

DiskInfo yearOfReadings() {
    using namespace std::chrono;
    const auto start = sys_days{2025y / 12 / 18} + hours{9};
    std::vector<HistoryEntry> entries;
    SMARTReading r;
    for (int i = 0; i < 60; ++i) {
        const int day = i * 359 / 59;
        // Wear climbs faster in the second half of the year, as a heavier workload would.
        const auto used = std::uint8_t(2 + day / 90 + (day > 180 ? (day - 180) / 60 : 0));
        const std::uint64_t errors = day < 330 ? 0 : 3;
        r = reading(used, day < 250 ? 100 : 98, errors, 41'000'000 + std::uint64_t(day) * 118'000,
                    6100 + std::uint64_t(day) * 9, 41);
        entries.emplace_back(start + days{day} + hours{i % 3 * 4}, "L" + std::to_string(i), r);
    }
    return withHistory("nvme4n1", "Crucial T500 2TB", entries, r);
}

DiskInfo twoReadings() {
    using namespace std::chrono;
    const auto start = sys_days{2026y / 12 / 7} + hours{20};
    const SMARTReading before = reading(1, 100, 0, 2'400'000, 310, 36);
    const SMARTReading now = reading(1, 100, 0, 2'520'000, 352, 37);
    return withHistory(
        "nvme5n1", "Samsung SSD 990 EVO 1TB",
        {HistoryEntry(start, "L1", before), HistoryEntry(start + days{5} + hours{1}, "L2", now)},
        now);
}

std::vector<DiskInfo> all() {
    return {healthyBuiltIn(),       cautionWorn(),         dangerMediaErrors(),
            unreadableNeedsAdmin(), unreadableUsbBridge(), sataNotSupported()};
}

}  // namespace quenwick::fixtures
