// The shared value records: one physical disk, how it is attached, its decoded NVMe health
// reading and the reason when no reading could be taken. Plain values, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/records/ata_reading.h"
#include "core/records/history_status.h"
#include "core/records/nvme_self_test.h"
#include "core/records/trend.h"

namespace quenwick {

// An unsigned 128-bit NVMe counter held as two 64-bit halves.
struct Counter128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    bool isZero() const { return low == 0 && high == 0; }
    // high * 2^64 + low, each half first rounded to the nearest double; for display only.
    double approximate() const;
    bool operator==(const Counter128&) const = default;
};

// The decoded subset of one SMART / Health Information log page.
struct SMARTReading {
    std::uint8_t criticalWarning = 0;
    std::uint8_t availableSpare = 0;
    std::uint8_t spareThreshold = 0;
    std::uint8_t percentageUsed = 0;
    std::optional<double> temperatureCelsius;
    Counter128 mediaErrors;
    Counter128 errorLogEntries;
    Counter128 dataUnitsWritten;
    Counter128 powerOnHours;
    std::uint32_t criticalTemperatureMinutes = 0;
    // The Device Self-test log read beside the page; absent when the controller gave none.
    std::optional<NvmeSelfTestLog> selfTest;

    // One NVMe data unit is 1,000 blocks of 512 bytes.
    static constexpr double bytesPerDataUnit = 512000.0;
    double bytesWritten() const;
    // Tells a real log page from an empty or garbage one.
    bool isPlausible() const;
    bool operator==(const SMARTReading&) const = default;
};

// How a disk is attached. `other` carries the interconnect text the system reported ("?" for none).
class Connection {
  public:
    enum class Kind { other, builtIn, usb, externalPCIe, sata };

    static Connection other(std::string text) { return Connection(Kind::other, std::move(text)); }
    static Connection builtIn() { return Connection(Kind::builtIn); }
    static Connection usb() { return Connection(Kind::usb); }
    static Connection externalPCIe() { return Connection(Kind::externalPCIe); }
    static Connection sata() { return Connection(Kind::sata); }

    // Classifies a disk from its interconnect and interconnect location; exact comparisons.
    static Connection from(const std::optional<std::string>& interconnect,
                           const std::optional<std::string>& location);

    Kind kind() const { return kind_; }
    // The payload of `other`; empty for every other case.
    const std::string& otherText() const { return text_; }
    bool operator==(const Connection&) const = default;

  private:
    explicit Connection(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// Why a disk has no health reading.
class UnreadableReason {
  public:
    enum class Kind {
        notSupported,
        failed,
        usbBridge,
        invalidValues,
        smartUnsupported,  // an ATA disk without the SMART feature set
        smartOff,          // an ATA disk whose SMART is turned off
        asleep,            // an ATA disk in standby, left asleep rather than woken
        ataDataInvalid,    // an ATA disk's pages failed their checks
        usbBridgeRefused,  // the USB adapter refused or garbled the ATA commands
        timedOut           // the disk did not answer a command in time: nothing more was sent
    };
    // Where the code of `failed` came from. An errno and a device's own status share one number
    // space: NVMe status 1 (invalid opcode) or 13 must not read as EPERM or EACCES.
    enum class Origin { other, openErrno, commandErrno, deviceStatus };

    static UnreadableReason notSupported(Connection c) {
        return UnreadableReason(Kind::notSupported, std::move(c), 0);
    }
    static UnreadableReason failed(std::int32_t code, Origin origin = Origin::other) {
        return UnreadableReason(Kind::failed, Connection::other(""), code, origin);
    }
    static UnreadableReason usbBridge() { return UnreadableReason(Kind::usbBridge); }
    static UnreadableReason invalidValues() { return UnreadableReason(Kind::invalidValues); }
    static UnreadableReason smartUnsupported() { return UnreadableReason(Kind::smartUnsupported); }
    static UnreadableReason smartOff() { return UnreadableReason(Kind::smartOff); }
    static UnreadableReason asleep() { return UnreadableReason(Kind::asleep); }
    static UnreadableReason ataDataInvalid() { return UnreadableReason(Kind::ataDataInvalid); }
    static UnreadableReason usbBridgeRefused() { return UnreadableReason(Kind::usbBridgeRefused); }
    static UnreadableReason timedOut() { return UnreadableReason(Kind::timedOut); }

    Kind kind() const { return kind_; }
    // The payload of `notSupported`.
    const Connection& connection() const { return connection_; }
    // The payload of `failed`: the platform's status code, 0 when there was none.
    std::int32_t code() const { return code_; }
    Origin origin() const { return origin_; }
    // True for a `failed` whose code is EACCES or EPERM from opening the node or sending the
    // command: the system refused the read to this user, and administrator rights would help.
    bool isRefusal() const;
    bool operator==(const UnreadableReason&) const = default;

  private:
    explicit UnreadableReason(Kind kind, Connection c = Connection::other(""),
                              std::int32_t code = 0, Origin origin = Origin::other)
        : kind_(kind), connection_(std::move(c)), code_(code), origin_(origin) {}
    Kind kind_;
    Connection connection_;
    std::int32_t code_;
    Origin origin_;
};

// The result of trying to read a disk's health: a plausible NVMe or ATA reading, or why there
// is none.
class ReadOutcome {
  public:
    static ReadOutcome read(SMARTReading r) { return ReadOutcome(std::move(r)); }
    static ReadOutcome readAta(AtaReading r) { return ReadOutcome(std::move(r)); }
    static ReadOutcome unreadable(UnreadableReason r) { return ReadOutcome(std::move(r)); }

    // True for an NVMe reading only; an ATA reading answers `ataReading()`.
    bool isRead() const { return std::holds_alternative<SMARTReading>(value_); }
    bool isAtaRead() const { return std::holds_alternative<AtaReading>(value_); }
    // Null unless the outcome is an NVMe `read`.
    const SMARTReading* reading() const { return std::get_if<SMARTReading>(&value_); }
    // Null unless the outcome is an ATA reading.
    const AtaReading* ataReading() const { return std::get_if<AtaReading>(&value_); }
    // Null unless the outcome is `unreadable`.
    const UnreadableReason* reason() const { return std::get_if<UnreadableReason>(&value_); }
    bool operator==(const ReadOutcome&) const = default;

  private:
    explicit ReadOutcome(SMARTReading r) : value_(std::move(r)) {}
    explicit ReadOutcome(AtaReading r) : value_(std::move(r)) {}
    explicit ReadOutcome(UnreadableReason r) : value_(std::move(r)) {}
    std::variant<SMARTReading, AtaReading, UnreadableReason> value_;
};

// One whole physical disk as the scanner found it.
struct DiskInfo {
    std::string bsdName;  // the kernel's device name of the whole disk (nvme0n1, sda)
    std::optional<std::string> productName;
    Connection connection = Connection::other("?");
    std::int64_t sizeBytes = 0;
    std::optional<bool> isSolidState;
    std::vector<std::string> volumeNames;
    ReadOutcome outcome = ReadOutcome::unreadable(UnreadableReason::invalidValues());
    std::optional<HistoryStatus> history;
    // The history's readings of this disk as series, the current reading included; empty when
    // there is no usable history.
    std::vector<TrendSeries> trends;
    std::optional<std::string> usbEnclosureName;
    std::optional<std::string> usbHubName;
    // The disk's serial number, world wide name and firmware revision as it reports them
    // (cleaned as names are); absent when the system does not tell.
    std::optional<std::string> serial;
    std::optional<std::string> wwn;
    std::optional<std::string> firmware;
    // The USB bridge in front of the disk, as WholeDiskFacts::usbBridge names it; never shown, it
    // lets a bridge that refused the ATA commands be remembered on every path.
    std::optional<std::string> usbBridge;

    DiskInfo() = default;
    DiskInfo(std::string bsdName, std::optional<std::string> productName, Connection connection,
             std::int64_t sizeBytes, std::optional<bool> isSolidState,
             std::vector<std::string> volumeNames, ReadOutcome outcome,
             std::optional<HistoryStatus> history = std::nullopt);

    const std::string& id() const { return bsdName; }
    bool isBuiltIn() const { return connection.kind() == Connection::Kind::builtIn; }
    bool operator==(const DiskInfo&) const = default;
};

}  // namespace quenwick
