// Disks in every state the window can show, for tests and screenshots.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records/models.h"

namespace quenwick::fixtures {

DiskInfo healthyBuiltIn();        // readable, compared with an earlier launch
DiskInfo cautionWorn();           // 85 % used, seen for the first time
DiskInfo dangerMediaErrors();     // several warning bits and media errors
DiskInfo unreadableNeedsAdmin();  // NVMe refused without administrator rights
DiskInfo unreadableUsbBridge();   // behind a USB bridge, enclosure and hub named
DiskInfo sataNotSupported();      // SATA disk: no NVMe log
DiskInfo yearOfReadings();        // 60 readings over a year: wear rising, media errors stepping up
DiskInfo fiveYearsOfReadings();   // 5 years: 60 newest readings and 260 weekly ones before them
DiskInfo twoReadings();           // the shortest history that is plotted: two days
std::vector<DiskInfo> all();

// SATA disks read with ATA commands, one per verdict.
DiskInfo sataHealthyCable();   // healthy, its cable gave new errors since an earlier launch
DiskInfo sataCaution();        // reallocated and pending sectors, seen for the first time
DiskInfo sataDanger();         // RETURN STATUS failing, more bad sectors since an earlier launch
std::vector<DiskInfo> sata();  // the three above and a SATA disk that could not be read

// Disks that offer their own self-tests: NVMe with its Device Self-test log, SATA with the SMART
// data's self-test bytes (`executionStatus` is byte 363: F6h runs with 60 % to go).
DiskInfo nvmeSelfTests(std::uint8_t currentOperation = 0, std::uint8_t completionPercent = 0);
DiskInfo sataSelfTests(std::uint8_t executionStatus = 0x00, bool offered = true);

}  // namespace quenwick::fixtures
