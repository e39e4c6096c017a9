/*
 * Builds one Judged record from a reading by calling each AtaValues reader once.
 */
#include "core/health/ata_judged.h"

namespace quenwick::AtaValues {

Judged judged(const AtaReading& r) {
    // Positional: the order must match Judged's fields, and powerOnTime fills powerOn.
    return {reallocatedSectors(r),   reportedUncorrectable(r), pendingSectors(r),
            offlineUncorrectable(r), connectionErrors(r),      temperatureCelsius(r),
            powerOnTime(r),          percentageUsed(r)};
}

}  // namespace quenwick::AtaValues
