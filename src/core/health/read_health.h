// Reads one disk's health through the probe that fits its health source (an NVMe controller
// node, or an ATA disk's whole-disk node) and maps the result to a ReadOutcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/models.h"
#include "probe/ata_probe.h"
#include "probe/smart_probe.h"

namespace quenwick::DiskScanner {

// `usbBridge`: the identity of the USB bridge in front of the disk (WholeDiskFacts::usbBridge).
ReadOutcome readHealth(const std::optional<std::string>& device, const Connection& connection,
                       const std::optional<std::string>& usbBridge = std::nullopt);
// The mapping from the probe's code, record and status to an outcome; status keeps its 32 bits.
// `selfTestLog`: the controller's Device Self-test log (QW_NVME_SELFTEST_LOG_SIZE bytes) read
// in the same run, or null when it gave none.
ReadOutcome outcomeFrom(int code, const qw_smart_result& result, std::int32_t status,
                        const Connection& connection, const std::uint8_t* selfTestLog = nullptr);

// True for the whole-disk node of a disk read with ATA commands (/dev/sda ... /dev/sdzzz).
bool isAtaSource(const std::string& source);

// The mapping from the ATA probe's code, pages and status to an outcome: the decoded reading,
// or the reason. Behind a USB adapter, every sign that the adapter does not pass the commands
// on (refusal, timeout, transport error, data that fails its checks) is the adapter's refusal.
ReadOutcome ataOutcomeFrom(int code, const qw_ata_pages& pages, std::int32_t status,
                           const Connection& connection);

// Reads the ATA disk at `node` through `transport`. A USB adapter that refused once is not
// asked again while the process runs: the disk keeps that reason without a command sent. The
// adapter is remembered by its identity `usbBridge` (ids, serial, port), never by the node name,
// which the kernel gives to whatever disk is plugged in next; one without an identity is not
// remembered.
ReadOutcome readAtaHealth(const std::string& node, const Connection& connection,
                          const qw_ata_transport* transport = qw_ata_linux_transport(),
                          const std::optional<std::string>& usbBridge = std::nullopt);

// Remembers `outcome` of the disk behind the USB bridge `usbBridge` when it is the bridge's
// refusal, however it was read (directly or through the privileged helper).
void rememberBridgeOutcome(const std::optional<std::string>& usbBridge,
                           const Connection& connection, const ReadOutcome& outcome);

// Forgets the adapters that refused; for tests.
void forgetRefusedBridges();

}  // namespace quenwick::DiskScanner
