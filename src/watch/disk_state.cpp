#include "watch/disk_state.h"

#include <limits>

namespace quenwick::Watch {

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return a > max - b ? max : a + b;
}

std::uint64_t nvmeErrors(const SMARTReading& reading) {
    // A count past 64 bits is not going to grow any further in a way anyone can see.
    if (reading.mediaErrors.high != 0) return std::numeric_limits<std::uint64_t>::max();
    return reading.mediaErrors.low;
}

std::uint64_t ataErrors(const AtaReading& reading) {
    // Reallocated sectors, reported uncorrectable, current pending and offline uncorrectable: the
    // raw counts smartd also watches for growth. Only the low 32 bits: vendors pack other values
    // into the upper raw bytes of these attributes.
    std::uint64_t sum = 0;
    for (const std::uint8_t id : {5, 187, 197, 198}) {
        if (const AtaAttribute* a = reading.attribute(id))
            sum = saturatingAdd(sum, a->raw & 0xFFFFFFFFu);
    }
    return sum;
}

int rank(Verdict verdict) {
    switch (verdict) {
        case Verdict::caution:
            return 1;
        case Verdict::danger:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

std::optional<DiskState> stateOf(const DiskInfo& disk, const Assessment& assessment) {
    if (assessment.verdict == Verdict::unreadable) return std::nullopt;
    DiskState state;
    state.verdict = assessment.verdict;
    if (const SMARTReading* reading = disk.outcome.reading())
        state.errors = nvmeErrors(*reading);
    else if (const AtaReading* ata = disk.outcome.ataReading())
        state.errors = ataErrors(*ata);
    else
        return std::nullopt;
    return state;
}

bool shouldNotify(const std::optional<DiskState>& last, const DiskState& now) {
    if (rank(now.verdict) == 0) return false;
    if (!last) return true;
    if (rank(now.verdict) != rank(last->verdict)) return rank(now.verdict) > rank(last->verdict);
    return now.errors > last->errors;
}

bool mayBeFailing(const UnreadableReason& reason) {
    switch (reason.kind()) {
        case UnreadableReason::Kind::failed:
            return !reason.isRefusal();
        case UnreadableReason::Kind::invalidValues:
        case UnreadableReason::Kind::ataDataInvalid:
        case UnreadableReason::Kind::usbBridgeRefused:
            return true;
        default:
            return false;
    }
}

bool shouldNotifyLost(const std::optional<DiskState>& last, const UnreadableReason& reason) {
    if (!last || last->lost || rank(last->verdict) == 0) return false;
    return mayBeFailing(reason);
}

}  // namespace quenwick::Watch
