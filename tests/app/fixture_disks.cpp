/*
 * Builds the DiskInfo values that tests and screenshots show in the window. The builders fall into
 * three groups. NVMe disks get a SMARTReading from reading(). SATA disks get an AtaReading whose
 * attributes come from ata_fixture's attribute(). Disks with history get a list of HistoryEntry
 * values, either written directly or recorded by History::apply over a simulated run of checks.
 * withHistory and comparedAta fill the HistoryComparison that gives the window its deltas, and
 * Trends builds the plotted series from the same entries. Each call builds fresh values, and the
 * builders share no state.
 */
#include "fixture_disks.h"

#include "../core/ata_fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/history/history.h"
#include "core/history/history_file.h"
#include "core/history/trends.h"

namespace quenwick::fixtures {

namespace {

// Sets only the fields the fixtures vary; every counter goes into the low 64 bits with the high
// half zero. The spare threshold is fixed at 10, so spare 4 in dangerMediaErrors falls below it
// while 64 in cautionWorn stays above.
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
    // Needs at least two entries: the last one stands for the current reading and the deltas are
    // taken against the one before it. In twoReadings, for example, the written delta is 2,520,000
    // - 2,400,000 = 120,000 data units times bytesPerDataUnit, and the wear delta is 0.
    const HistoryEntry& before = entries[entries.size() - 2];
    comparison.previousDate = before.date;
    comparison.wearDelta = now.percentageUsed - before.percentageUsed;
    comparison.spareDelta = now.availableSpare - before.availableSpare;
    comparison.writtenDeltaBytes =
        double(now.dataUnitsWritten.low - before.writtenLow) * SMARTReading::bytesPerDataUnit;
    comparison.mediaErrorsDelta = double(now.mediaErrors.low - before.mediaErrorsLow);
    DiskInfo disk(std::move(bsdName), std::move(product), Connection::builtIn(), 2000398934016,
                  true, {"Projects"}, ReadOutcome::read(now), HistoryStatus::compared(comparison));
    // The comparison looks only at the last pair, while the trends are built from every entry in
    // the list.
    disk.trends = Trends::fromHistory(entries);
    return disk;
}

}  // namespace

// The comparison is filled by hand and does not depend on the reading: the previous date, 1 point
// more wear and 412 GB written, with the other deltas left at their defaults.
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

// 85 % used with spare 64, above the threshold of 10; the history status is firstTime, so there
// are no deltas to show.
DiskInfo cautionWorn() {
    return DiskInfo("nvme1n1", std::string("WD Blue SN570 500GB"), Connection::externalPCIe(),
                    500107862016, true, {"Backup"},
                    ReadOutcome::read(reading(85, 64, 0, 310'000'000, 21876, 47)),
                    HistoryStatus::firstTime());
}

DiskInfo dangerMediaErrors() {
    SMARTReading r = reading(104, 4, 37, 912'000'000, 40211, 71);
    // These warning bits are added on top of a reading that already has spare 4 (below the
    // threshold of 10), 104 % used, 37 media errors and 71 degrees.
    r.criticalWarning = 0x01 | 0x04 | 0x08;
    r.errorLogEntries = Counter128{212, 0};
    r.criticalTemperatureMinutes = 95;
    return DiskInfo("nvme2n1", std::string("Generic NVMe 256GB"), Connection::builtIn(),
                    256060514304, true, {}, ReadOutcome::read(r));
}

DiskInfo unreadableNeedsAdmin() {
    // The outcome carries EACCES as it came from opening the device, so the reason records both
    // the errno and where it arose.
    return DiskInfo("nvme3n1", std::string("KIOXIA EXCERIA 1TB"), Connection::builtIn(),
                    1000204886016, true, {"Data"},
                    ReadOutcome::unreadable(
                        UnreadableReason::failed(EACCES, UnreadableReason::Origin::openErrno)),
                    HistoryStatus::firstTime());
}

DiskInfo unreadableUsbBridge() {
    DiskInfo disk("sda", std::string("Extreme 55AE"), Connection::usb(), 2000398934016, true,
                  {"Photos"}, ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    // The enclosure and hub names are set on the disk after it is built.
    disk.usbEnclosureName = "SanDisk Extreme 55AE";
    disk.usbHubName = "Generic USB3.0 Hub";
    return disk;
}

DiskInfo sataNotSupported() {
    return DiskInfo("sdb", std::string("ST2000DM008-2FR102"), Connection::sata(), 2000398934016,
                    false, {"Archive"},
                    ReadOutcome::unreadable(UnreadableReason::notSupported(Connection::sata())));
}

namespace {
// Fills only the ATA part of the comparison: bad sectors first, then connection errors, so (0, 6)
// and (16, 0) below give six cable errors and sixteen bad sectors. The previous date is the same
// fixed time that healthyBuiltIn uses.
HistoryStatus comparedAta(std::uint64_t badSectors, std::uint64_t connectionErrors) {
    HistoryComparison c;
    c.previousDate = std::chrono::system_clock::from_time_t(1765635780);
    c.ata = AtaHistoryDelta{badSectors, connectionErrors};
    return HistoryStatus::compared(c);
}
}  // namespace

DiskInfo sataHealthyCable() {
    using namespace ata_fixture;
    AtaReading r;
    r.sectors = 976773168;
    r.status = AtaSmartStatus::passed;
    r.powerOnHours = 8760;
    r.percentageUsed = 2;
    // The fifth argument of attribute() is the raw value: attribute 9's 8760 matches powerOnHours,
    // and sataCaution rewrites these same values through .raw.
    r.attributes = {attribute(5, preFail, 100, 100, 0, 10), attribute(9, oldAge, 99, 99, 8760, 0),
                    attribute(187, oldAge, 100, 100, 0, 0),
                    attribute(194, oldAge, 65, 52, 0x0030001E0023ull, 0),
                    attribute(199, oldAge, 100, 100, 14, 0)};
    return DiskInfo("sdc", std::string("Samsung SSD 870 EVO 500GB"), Connection::sata(),
                    500107862016, true, {"Games"}, ReadOutcome::readAta(r), comparedAta(0, 6));
}

DiskInfo sataCaution() {
    using namespace ata_fixture;
    AtaReading r;
    r.sectors = 3907029168;
    r.status = AtaSmartStatus::passed;
    r.attributes = {
        attribute(5, 0x0033, 100, 100, 8, 10),      attribute(9, 0x0032, 87, 87, 12000, 0),
        attribute(194, 0x0022, 38, 45, 0x26ull, 0), attribute(197, 0x0012, 100, 100, 1, 0),
        attribute(198, 0x0010, 100, 100, 0, 0),     attribute(199, 0x003E, 200, 200, 0, 0)};
    // Half a year of weekly readings: sectors replaced now and then, one waiting since the last.
    using namespace std::chrono;
    // Weekly entries begin at this point and are spaced seven days apart.
    const auto start = sys_days{2026y / 6 / 1} + hours{19};
    std::vector<HistoryEntry> entries;
    // The indices refer to positions in r's attribute list: 0 is attribute 5, 1 is attribute 9 and
    // 3 is attribute 197. Reordering that list would therefore change which attribute each line
    // edits.
    for (int week = 0; week < 28; ++week) {
        AtaReading then = r;
        // Attribute 5's raw value is 0 for weeks 0 to 8, 3 for weeks 9 to 19 and 8 from week 20
        // on, so the last entry matches the current reading's 8.
        then.attributes[0].raw = std::uint64_t(week < 9 ? 0 : week < 20 ? 3 : 8);
        then.attributes[3].raw = std::uint64_t(week < 27 ? 0 : 1);
        // Attribute 9 rises 7 a week, reaching 11,800 + 27 × 7 = 11,989 at week 27, while the
        // current reading has 12,000.
        then.attributes[1].raw = std::uint64_t(11800 + week * 7);
        entries.emplace_back(start + days{week * 7}, "W" + std::to_string(week), then);
    }
    HistoryComparison comparison;
    // The previous date is week 26. Between week 26 and week 27 attribute 5 stays at 8 and
    // attribute 197 goes from 0 to 1, which gives one bad sector and no connection errors.
    comparison.previousDate = entries[entries.size() - 2].date;
    comparison.ata = AtaHistoryDelta{1, 0};
    DiskInfo disk("sdd", std::string("ST4000DM004-2CV104"), Connection::sata(), 4000787030016,
                  false, {"Media"}, ReadOutcome::readAta(r), HistoryStatus::compared(comparison));
    disk.trends = Trends::fromAtaHistory(entries);
    return disk;
}

DiskInfo sataDanger() {
    using namespace ata_fixture;
    AtaReading r;
    r.sectors = 1953525168;
    // A failing status together with 16 more bad sectors since the earlier launch (from
    // comparedAta below).
    r.status = AtaSmartStatus::failing;
    r.attributes = {
        attribute(5, 0x0033, 200, 200, 0, 140),  attribute(9, 0x0032, 59, 59, 30000, 0),
        attribute(194, 0x0022, 106, 93, 41, 0),  attribute(197, 0x0032, 200, 200, 24, 0),
        attribute(198, 0x0030, 200, 200, 24, 0), attribute(199, 0x0032, 200, 200, 7, 0)};
    return DiskInfo("sde", std::string("WDC WD10EZEX-08WN4A0"), Connection::sata(), 1000204886016,
                    false, {}, ReadOutcome::readAta(r), comparedAta(16, 0));
}

// Returns the three ATA-read disks and the unreadable SATA disk in this order; the scanner or
// store may sort them afterwards.
std::vector<DiskInfo> sata() {
    return {sataHealthyCable(), sataCaution(), sataDanger(), sataNotSupported()};
}

DiskInfo yearOfReadings() {
    using namespace std::chrono;
    const auto start = sys_days{2025y / 12 / 18} + hours{9};
    std::vector<HistoryEntry> entries;
    SMARTReading r;
    for (int i = 0; i < 60; ++i) {
        // Spreads the 60 indexes over days 0 to 359: i = 0 gives day 0, i = 58 gives day 352 and i
        // = 59 gives day 359.
        const int day = i * 359 / 59;
        // Wear climbs faster in the second half of the year, as a heavier workload would.
        const auto used = std::uint8_t(2 + day / 90 + (day > 180 ? (day - 180) / 60 : 0));
        const std::uint64_t errors = day < 330 ? 0 : 3;
        r = reading(used, day < 250 ? 100 : 98, errors, 41'000'000 + std::uint64_t(day) * 118'000,
                    6100 + std::uint64_t(day) * 9, 41);
        // Adding 0, 4 or 8 hours by index keeps the readings from falling at the same hour every
        // day.
        entries.emplace_back(start + days{day} + hours{i % 3 * 4}, "L" + std::to_string(i), r);
    }
    // r is the day-359 reading, compared with day 352's. Both have 7 % used, so the comparison
    // shows a wear delta of 0 and 7 × 118,000 = 826,000 more data units.
    return withHistory("nvme4n1", "Crucial T500 2TB", entries, r);
}

DiskInfo fiveYearsOfReadings() {
    using namespace std::chrono;
    // Five years of a check at login and every 12 hours, recorded as the window records them:
    // the 60 newest entries, and the older readings thinned to the last one of each week.
    const auto start = sys_days{2021y / 12 / 20} + hours{8};
    HistoryFile file;
    LongTermHistory longTerm;
    SMARTReading r;
    const std::string product = "WD_BLACK SN850X 2000GB";
    // 3,650 checks, two per day and 12 hours apart, so day i / 2 runs from 0 to 1,824.
    for (int i = 0; i < 5 * 365 * 2; ++i) {
        const int day = i / 2;
        // A heavier workload from the third year on wears the disk faster.
        const auto used = std::uint8_t(1 + day / 75 + (day > 730 ? (day - 730) / 90 : 0));
        // Data written grows by 90,000 units a day up to day 730 and by 160,000 a day after it;
        // the two terms split the day count at that point.
        const std::uint64_t light = std::uint64_t(std::min(day, 730));
        const std::uint64_t heavy = std::uint64_t(std::max(day - 730, 0));
        r = reading(used, day < 1400 ? 100 : 97, day < 1700 ? 0 : 2,
                    8'000'000 + light * 90'000 + heavy * 160'000, 900 + std::uint64_t(i) * 6, 43);
        const DiskInfo seen("nvme6n1", product, Connection::builtIn(), 2000398934016, true, {},
                            ReadOutcome::read(r));
        // Each check passes a single disk seen at its own time, so History::apply records it into
        // both the recent file and the long-term store, just as a launch would.
        History::apply({seen}, file, &longTerm, "L" + std::to_string(i), start + hours{12 * i},
                       true);
    }
    // This key has to match the one History stored the disk under, since at() requires the entry
    // to be present in both stores.
    const std::string key = "builtIn|" + product + "|2000398934016";
    // The long-term entries come first and the recent file's after them, so the last entry is the
    // final reading r.
    return withHistory("nvme6n1", product,
                       History::joined(longTerm.disks.at(key), file.disks.at(key)), r);
}

DiskInfo twoReadings() {
    using namespace std::chrono;
    const auto start = sys_days{2026y / 12 / 7} + hours{20};
    // The two readings are 5 days and 1 hour apart, with 120,000 data units written and 42 more
    // power-on hours between them.
    const SMARTReading before = reading(1, 100, 0, 2'400'000, 310, 36);
    const SMARTReading now = reading(1, 100, 0, 2'520'000, 352, 37);
    return withHistory(
        "nvme5n1", "Samsung SSD 990 EVO 1TB",
        {HistoryEntry(start, "L1", before), HistoryEntry(start + days{5} + hours{1}, "L2", now)},
        now);
}

DiskInfo nvmeSelfTests(std::uint8_t currentOperation, std::uint8_t completionPercent) {
    DiskInfo disk = healthyBuiltIn();
    // Requires healthyBuiltIn's outcome to hold an NVMe reading, because reading() is dereferenced
    // here. Only the outcome is replaced, so the history comparison carries over.
    SMARTReading r = *disk.outcome.reading();
    NvmeSelfTestLog log;
    log.currentOperation = currentOperation;
    log.completionPercent = completionPercent;
    r.selfTest = log;
    disk.outcome = ReadOutcome::read(r);
    return disk;
}

DiskInfo sataSelfTests(std::uint8_t executionStatus, bool offered) {
    DiskInfo disk = sataHealthyCable();
    // The same pattern as nvmeSelfTests: sataHealthyCable must yield an ATA reading, and its
    // comparedAta(0, 6) history stays in place.
    AtaReading r = *disk.outcome.ataReading();
    // A WD Red's estimates: 2 minutes short, 112 extended.
    r.selfTests = AtaSelfTestCapability{offered, executionStatus, 2, 112};
    disk.outcome = ReadOutcome::readAta(r);
    return disk;
}

std::vector<DiskInfo> all() {
    // The six disks in NVMe-read, unreadable and unsupported SATA states; the ATA-read and
    // long-history fixtures are not included.
    return {healthyBuiltIn(),       cautionWorn(),         dangerMediaErrors(),
            unreadableNeedsAdmin(), unreadableUsbBridge(), sataNotSupported()};
}

}  // namespace quenwick::fixtures
