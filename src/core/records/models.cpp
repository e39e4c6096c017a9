/*
 * Computes the records' derived values: approximate 128-bit counter sizes, a plausibility test for
 * a decoded NVMe page, the refusal test on a failed read and the mapping from interconnect text to
 * a Connection. DiskInfo's constructor moves its arguments in and leaves the later fields at their
 * defaults.
 */
#include "core/records/models.h"

#include <cerrno>

namespace quenwick {

double Counter128::approximate() const {
    // The constant is 2^64. With high=1 and low=5 the exact value is 2^64+5, but doubles near 2^64
    // are 4096 apart, so it comes out as 2^64.
    return static_cast<double>(high) * 18446744073709551616.0 + static_cast<double>(low);
}

double SMARTReading::bytesWritten() const {
    return dataUnitsWritten.approximate() * bytesPerDataUnit;
}

bool SMARTReading::isPlausible() const {
    // A page of all zeros fails because spare and threshold are both 0. Any other page still needs
    // a temperature, power-on hours or written units.
    if (availableSpare > 100 || spareThreshold > 100) return false;
    if (availableSpare == 0 && spareThreshold == 0) return false;
    return temperatureCelsius.has_value() || !powerOnHours.isZero() || !dataUnitsWritten.isZero();
}

bool UnreadableReason::isRefusal() const {
    if (kind_ != Kind::failed) return false;
    if (origin_ != Origin::openErrno && origin_ != Origin::commandErrno) return false;
    return code_ == EACCES || code_ == EPERM;
}

Connection Connection::from(const std::optional<std::string>& interconnect,
                            const std::optional<std::string>& location) {
    // Location wins: a disk whose location is Internal is builtIn whatever its interconnect says.
    if (location && *location == "Internal") return builtIn();
    const std::string s = interconnect.value_or("");
    if (s == "USB") return usb();
    if (s == "PCI-Express" || s == "PCI" || s == "Thunderbolt") return externalPCIe();
    if (s == "SATA" || s == "Serial ATA") return sata();
    if (!s.empty()) return other(s);
    return other("?");
}

DiskInfo::DiskInfo(std::string bsdName, std::optional<std::string> productName,
                   Connection connection, std::int64_t sizeBytes, std::optional<bool> isSolidState,
                   std::vector<std::string> volumeNames, ReadOutcome outcome,
                   std::optional<HistoryStatus> history)
    : bsdName(std::move(bsdName)),
      productName(std::move(productName)),
      connection(std::move(connection)),
      sizeBytes(sizeBytes),
      isSolidState(isSolidState),
      volumeNames(std::move(volumeNames)),
      outcome(std::move(outcome)),
      history(std::move(history)) {}

}  // namespace quenwick
