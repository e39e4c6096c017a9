// One recording scan's history work at the largest size the limits allow: 30 disk keys of 60
// entries each plus 30 pending entries, loaded, updated and saved in a temporary directory.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/history/history.h"

namespace {

using namespace quenwick;
using namespace std::chrono;
namespace fs = std::filesystem;

std::string diskName(std::size_t k) {
    return "Disk " + std::to_string(k);
}

HistoryFile fullFile(Instant start) {
    HistoryFile f;
    f.pending.emplace();
    for (std::size_t k = 0; k < HistoryFile::maxDisks; ++k) {
        const std::string key = "usb|" + diskName(k) + "|1000204886016";
        auto& entries = f.disks[key];
        for (std::size_t i = 0; i < HistoryFile::maxEntriesPerDisk; ++i) {
            HistoryEntry e;
            e.date = start + hours{static_cast<int>(i)};
            e.session = "6F9619FF-8B86-4011-B42D-00CF4FC964" + std::to_string(10 + i);
            e.percentageUsed = 12;
            e.availableSpare = 98;
            e.mediaErrorsLow = i;
            e.writtenLow = 18446744073709551000u + i;
            e.writtenHigh = 3;
            e.powerHoursLow = 1000 + i;
            entries.push_back(std::move(e));
        }
        HistoryEntry held = entries.front();
        held.powerHoursLow = 1;
        (*f.pending)[key] = held;
    }
    return f;
}

std::vector<DiskInfo> scannedDisks() {
    std::vector<DiskInfo> disks;
    for (std::size_t k = 0; k < HistoryFile::maxDisks; ++k) {
        SMARTReading r;
        r.percentageUsed = 12;
        r.availableSpare = 98;
        r.spareThreshold = 10;
        r.dataUnitsWritten = {18446744073709551615u, 3};
        r.powerOnHours = {5000, 0};
        disks.emplace_back("sd" + std::to_string(k), diskName(k), Connection::usb(), 1000204886016,
                           true, std::vector<std::string>{}, ReadOutcome::read(r));
    }
    return disks;
}

void LoadApplySave(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "qwk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const HistoryStore store{fs::path(pattern)};
    const Instant start = Instant{seconds{1765635785}};
    const HistoryFile full = fullFile(start);
    const auto disks = scannedDisks();
    std::size_t bytes = 0;
    int launch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (store.save(full)) state.SkipWithError("seeding the file failed");
        bytes = fs::file_size(store.fileURL);
        state.ResumeTiming();

        const Instant now = start + hours{1000 + launch};
        const std::string session = "BENCH-" + std::to_string(launch++);
        auto loaded = store.load(now, true);
        if (!loaded) state.SkipWithError("load failed");
        HistoryFile working = *loaded;
        auto statuses = History::apply(disks, working, session, now, true);
        benchmark::DoNotOptimize(statuses);
        if (working != *loaded && store.save(working)) state.SkipWithError("save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}
BENCHMARK(LoadApplySave)->Unit(benchmark::kMillisecond);

// The parts, to tell the CPU work from waiting for the disk.
void Decode(benchmark::State& state) {
    const std::string text = encodeHistory(fullFile(Instant{seconds{1765635785}}));
    for (auto _ : state) benchmark::DoNotOptimize(decodeHistory(text));
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

void Encode(benchmark::State& state) {
    const HistoryFile file = fullFile(Instant{seconds{1765635785}});
    for (auto _ : state) benchmark::DoNotOptimize(encodeHistoryChecked(file));
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
