// Runs in the system-test guest: the scan the window runs up to the history, that is the
// direct reads and then, when not root, the retry of refused NVMe reads through pkexec and the
// installed helper (platform/helper_client). Prints the NVMe disk's outcome and how long the
// retry took, for the host to compare the ordinary user's run with root's.
//
//   quenwick-helper-retry        (installed as <prefix>/bin/, beside the helper's libexec/)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "platform/helper_client.h"
#include "platform/system_scan.h"

namespace {

using quenwick::ReadOutcome;
using quenwick::UnreadableReason;

std::string describe(const ReadOutcome& outcome) {
    if (const auto* r = outcome.reading()) {
        return "read warning=" + std::to_string(r->criticalWarning) +
               " spare=" + std::to_string(r->availableSpare) +
               " threshold=" + std::to_string(r->spareThreshold) +
               " used=" + std::to_string(r->percentageUsed) +
               " hours=" + std::to_string(r->powerOnHours.low);
    }
    if (outcome.isAtaRead()) return "ata-read";
    const UnreadableReason* why = outcome.reason();
    switch (why->kind()) {
        case UnreadableReason::Kind::failed:
            return std::string(why->isRefusal() ? "refused" : "failed") +
                   " code=" + std::to_string(why->code()) +
                   " origin=" + std::to_string(static_cast<int>(why->origin()));
        case UnreadableReason::Kind::invalidValues:
            return "invalid-values";
        case UnreadableReason::Kind::notSupported:
            return "not-supported";
        case UnreadableReason::Kind::usbBridge:
            return "usb-bridge";
        case UnreadableReason::Kind::smartUnsupported:
            return "smart-unsupported";
        case UnreadableReason::Kind::smartOff:
            return "smart-off";
        case UnreadableReason::Kind::asleep:
            return "asleep";
        case UnreadableReason::Kind::ataDataInvalid:
            return "ata-data-invalid";
        case UnreadableReason::Kind::usbBridgeRefused:
            return "usb-bridge-refused";
        case UnreadableReason::Kind::timedOut:
            return "timed-out";
    }
    return "?";
}

}  // namespace

int main() {
    std::map<std::string, std::string> sources;
    auto disks = quenwick::platform::scanSystem(&sources);
    std::string direct;
    for (const auto& disk : disks) {
        if (disk.bsdName == "nvme0n1") direct = describe(disk.outcome);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto command = quenwick::platform::defaultHelperCommand();
    if (::geteuid() != 0)
        disks = quenwick::platform::retryRefusedWithHelper(std::move(disks), sources, command);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    for (const auto& disk : disks) {
        if (disk.bsdName != "nvme0n1") continue;
        std::printf("direct %s\n", direct.c_str());
        std::printf("outcome %s\n", describe(disk.outcome).c_str());
    }
    std::printf("helper %s\n", command.argv.empty() ? "-" : command.argv.back().c_str());
    std::printf("milliseconds %lld\n", static_cast<long long>(ms));
    return 0;
}
