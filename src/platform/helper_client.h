// The application's side of quenwick-smart-helper: when direct reads of NVMe health logs were
// refused (EACCES or EPERM) and the process is not root, run the helper once through pkexec
// for all refused controllers and map each page it prints exactly as a direct read is mapped.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/models.h"
#include "probe/helper_protocol.h"
#include "probe/smart_probe.h"

namespace quenwick::platform {

// The default limit of one whole helper run through pkexec (see HelperCommand::timeout).
inline constexpr std::chrono::milliseconds helperRunTimeout{std::chrono::seconds(120)};

struct HelperCommand {
    // The program and its leading arguments; the controller names (nvme0, ...) are appended.
    // Empty: there is no helper to run (retryRefusedWithHelper changes nothing).
    std::vector<std::string> argv;
    // How long the whole run may take, the authentication prompt included, before the process
    // is killed; the lines it printed until then are kept, the other disks are left as they
    // were. pkexec's prompt has no timeout of its own; 120 s leaves a person time to read it and
    // type a password, and still ends a scan whose prompt was forgotten. The helper reads its
    // disks at once and ends them within QW_HELPER_DEADLINE_MS (90 s: a disk may need a 60 s
    // command), whatever the number of disks, so a slow but valid run is not thrown away.
    std::chrono::milliseconds timeout = helperRunTimeout;
};

// Runs argv without a shell, stdin and stderr on /dev/null, stdout into a pipe and no other
// descriptor. Returns the output when the process exited normally with status 0 within `timeout`,
// or what it printed before it was stopped at `timeout`; absent when it failed, exited otherwise
// or printed too much.
std::optional<std::string> runCollectingOutput(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds timeout);

// pkexec (no internal text agent) with the helper found by locateHelper for the running
// binary. Empty when the process is root (the direct read had every privilege already), when
// no helper is found or when pkexec is not installed.
HelperCommand defaultHelperCommand();

// The helper that belongs to the binary at `exePath`: <prefix>/libexec/quenwick/
// quenwick-smart-helper when the binary is <prefix>/bin/..., else the build tree's helper when
// the binary lies in this build tree. An installed binary never falls back to the build tree.
// `isFile` tells whether a path is an existing regular file.
std::optional<std::string> locateHelper(const std::string& exePath,
                                        const std::function<bool(const std::string&)>& isFile);

using HelperPage = std::array<std::uint8_t, QW_SMART_LOG_SIZE>;
using HelperSelfTestPage = std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE>;

// The pages of an ATA disk's line, in the order the helper prints them.
struct AtaHelperPages {
    int smartStatus = QW_ATA_STATUS_UNKNOWN;
    std::array<std::optional<HelperPage>, QW_HELPER_ATA_PAGES> pages;
    bool operator==(const AtaHelperPages&) const = default;
};

// One line of helper output: an NVMe controller's or an ATA disk's.
struct HelperLine {
    int code = 0;  // qw_nvme_get_smart_log's code (0, 2, 3, 5) or qw_ata_read_pages' (0, 2, 3, 5-9)
    std::int32_t status = 0;
    std::optional<HelperPage> page;     // NVMe: present exactly for code 0
    bool isAta = false;                 // the line of an ATA disk (sda)
    std::optional<AtaHelperPages> ata;  // ATA: present exactly for code 0
    // NVMe: the Device Self-test log, when the line has one (code 0 only).
    std::optional<HelperSelfTestPage> selfTest;
    bool operator==(const HelperLine&) const = default;
};

// Parses the helper's whole output strictly (format in probe/helper_protocol.h). Lines that
// are malformed in any way, and an unterminated last line, are dropped; a controller named on
// more than one line is dropped altogether.
std::map<std::string, HelperLine> parseHelperOutput(std::string_view output);

// What a helper line means for a disk: the same decoding and DiskScanner::outcomeFrom mapping
// as a direct read.
ReadOutcome outcomeFromHelperLine(const HelperLine& line, const Connection& connection);

// The name the helper takes (nvme0, sda) for a health source such as /dev/nvme0 or /dev/sda;
// absent for anything else.
std::optional<std::string> controllerName(const std::string& healthSource);

// For every disk whose outcome is a refusal (EACCES or EPERM from opening the node or sending
// the command, never a device's status of the same number) and whose health source is an NVMe
// controller node or an ATA disk's node, runs `command` once with all those names (at most 32) and
// replaces each such disk's outcome by what the helper read for its controller. A helper that
// cannot be started, exits non-zero (pkexec: 126 refused or cancelled, 127 not authorised or
// failed) or prints too much leaves every disk as it was; one stopped at the timeout gives the
// lines it printed until then (it prints each disk's line as soon as it is read); a disk whose
// controller has no well-formed line stays as it was.
std::vector<DiskInfo> retryRefusedWithHelper(
    std::vector<DiskInfo> disks, const std::map<std::string, std::string>& healthSources,
    const HelperCommand& command = defaultHelperCommand());

}  // namespace quenwick::platform
