// The text report for 30 disks (the most the history keeps), as `quenwick --report` and the
// window's Copy Report compose it: a mix of readings with and without history, warnings, USB
// bridges and failed reads, so every kind of block is formatted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/output/report.h"
#include "core/output/report_json.h"
#include "core/output/report_prometheus.h"
#include "core/text/l10n.h"

namespace {

using namespace quenwick;
using namespace std::chrono;

// Builds a reading that differs with k (0 to 29): spare falls from 100 to 71 and so stays above
// the threshold of 10, wear is k*4 (k=29 gives 116), media errors are nonzero only for k = 5, 10,
// 15, 20, 25, and the written counter has a high word of 3, so it needs more than 64 bits.
SMARTReading reading(int k) {
    SMARTReading r;
    r.availableSpare = static_cast<std::uint8_t>(100 - k);
    r.spareThreshold = 10;
    r.percentageUsed = static_cast<std::uint8_t>(k * 4);
    r.temperatureCelsius = 35.0 + k;
    r.mediaErrors = {static_cast<std::uint64_t>(k % 5 == 0 ? k : 0), 0};
    r.errorLogEntries = {static_cast<std::uint64_t>(k * 3), 0};
    r.dataUnitsWritten = {18446744073709551615u - static_cast<std::uint64_t>(k), 3};
    r.powerOnHours = {static_cast<std::uint64_t>(1000 + 97 * k), 0};
    // Only k = 3, 10, 17 and 24 carry a critical warning bit.
    if (k % 7 == 3) r.criticalWarning = 0x04;
    return r;
}

std::vector<DiskInfo> thirtyDisks() {
    std::vector<DiskInfo> disks;
    const Instant earlier = Instant{seconds{1765635785}};
    for (int k = 0; k < 30; ++k) {
        // k=0 is built in; after that, multiples of 3 are USB (3, 6, 9, ...), k%3==1 is SATA (1,
        // 4, 7, ...), and the rest are external PCIe.
        const Connection connection = k == 0       ? Connection::builtIn()
                                      : k % 3 == 0 ? Connection::usb()
                                      : k % 3 == 1 ? Connection::sata()
                                                   : Connection::externalPCIe();
        ReadOutcome outcome = ReadOutcome::read(reading(k));
        // k = 9, 19, 29 become USB-bridge failures and k = 8, 18, 28 become open failures with
        // errno 13. Both replace the reading, so six disks have no readings.
        if (k % 10 == 9) outcome = ReadOutcome::unreadable(UnreadableReason::usbBridge());
        if (k % 10 == 8)
            outcome = ReadOutcome::unreadable(
                UnreadableReason::failed(13, UnreadableReason::Origin::openErrno));
        std::optional<HistoryStatus> history;
        // History is attached only to disks that were read: every fourth k is a first sighting,
        // and the others compare against an earlier date that is k hours past the fixed instant.
        if (outcome.isRead()) {
            if (k % 4 == 0) {
                history = HistoryStatus::firstTime();
            } else {
                HistoryComparison c;
                c.previousDate = earlier + hours{k};
                c.wearDelta = k % 3;
                c.spareDelta = -(k % 2);
                // Grows with k; for example, k=2 gives 3e12 bytes written since the comparison.
                c.writtenDeltaBytes = 1.5e12 * k;
                c.mediaErrorsDelta = k % 5 == 0 ? 1 : 0;
                history = HistoryStatus::compared(c);
            }
        }
        // k below 10 gives nvme0n1 to nvme9n1, and k = 10 to 29 gives sda to sdt.
        const std::string name = k < 10 ? "nvme" + std::to_string(k) + "n1"
                                        : "sd" + std::string(1, static_cast<char>('a' + k - 10));
        // Capacity cycles through one to four times the base size. The fifth argument is false for
        // k = 5, 11, 17, 23, 29, and each disk has two volume names.
        DiskInfo disk(name, "Samsung SSD 990 PRO " + std::to_string(k) + "TB", connection,
                      1000204886016LL * (1 + k % 4), k % 6 != 5,
                      {"Data " + std::to_string(k), "Backup"}, outcome, history);
        // Only USB disks get an enclosure and hub name, so the report's bridge lines appear.
        if (connection == Connection::usb()) {
            disk.usbEnclosureName = "Portable SSD T7";
            disk.usbHubName = "USB3.1 Hub";
        }
        disks.push_back(std::move(disk));
    }
    return disks;
}

void ReportText30Disks(benchmark::State& state) {
    // Localisation is set up before the disks are built and before timing, so neither is in the
    // figure.
    L10n::initialize();
    const auto disks = thirtyDisks();
    const std::string locale = "en_US";
    const std::string system = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = Report::text(disks, locale, system);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The size of the last report, to tell a change in speed from a change in output length.
    state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ReportText30Disks)->Unit(benchmark::kMillisecond);

// The machine-readable outputs of the same 30 disks, to set beside the text.
void ReportPrometheus30Disks(benchmark::State& state) {
    const auto disks = thirtyDisks();
    // The time is taken once, before the loop, so every iteration formats the same facts.
    const MachineFacts machine{"bench-host", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0",
                               "6.1.0-58-amd64", std::chrono::system_clock::now()};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = ReportPrometheus::text(machine, disks);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ReportPrometheus30Disks)->Unit(benchmark::kMillisecond);

void ReportJson30Disks(benchmark::State& state) {
    L10n::initialize();
    const auto disks = thirtyDisks();
    const MachineFacts machine{"bench-host", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0",
                               "6.1.0-58-amd64", std::chrono::system_clock::now()};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Given the same locale as the text report, so the two are comparable.
        const std::string text = ReportJson::document(machine, disks, "en_US");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ReportJson30Disks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
