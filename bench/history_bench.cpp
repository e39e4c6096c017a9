// One recording scan's history work at the largest size the limits allow: 30 disk keys of 60
// entries each plus 30 pending entries, loaded, updated and saved in a temporary directory.
// Then a machine with 8 disks of five years: 60 newest entries and 260 weekly ones per disk, the
// whole round trip of a recording scan (lock, both files loaded, one reading added and one
// thinned into the weekly series, both files saved, the trends built).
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

std::string diskKey(std::size_t k) {
    return "usb|" + diskName(k) + "|1000204886016";
}

HistoryEntry benchEntry(Instant date, std::size_t i) {
    HistoryEntry e;
    e.date = date;
    e.session = "6F9619FF-8B86-4011-B42D-00CF4FC9" + std::to_string(1000 + i);
    e.percentageUsed = 12;
    e.availableSpare = 98;
    e.mediaErrorsLow = i;
    e.writtenLow = 18446744073709551000u + i;
    e.writtenHigh = 3;
    e.powerHoursLow = 1000 + i;
    return e;
}

HistoryFile fullFile(Instant start) {
    HistoryFile f;
    f.pending.emplace();
    for (std::size_t k = 0; k < HistoryFile::maxDisks; ++k) {
        const std::string key = diskKey(k);
        auto& entries = f.disks[key];
        for (std::size_t i = 0; i < HistoryFile::maxEntriesPerDisk; ++i) {
            entries.push_back(benchEntry(start + hours{static_cast<int>(i)}, i));
        }
        HistoryEntry held = entries.front();
        held.powerHoursLow = 1;
        (*f.pending)[key] = held;
    }
    return f;
}

std::vector<DiskInfo> scannedDisks(std::size_t count = HistoryFile::maxDisks) {
    std::vector<DiskInfo> disks;
    for (std::size_t k = 0; k < count; ++k) {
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

constexpr std::size_t kYearsDisks = 8;

// Per disk, 260 weekly readings ending a week before the 60 newest, which are 12 hours apart.
std::pair<HistoryFile, LongTermHistory> fiveYears(Instant start) {
    HistoryFile recent;
    LongTermHistory weekly;
    for (std::size_t k = 0; k < kYearsDisks; ++k) {
        auto& older = weekly.disks[diskKey(k)];
        for (std::size_t w = 0; w < LongTermHistory::maxWeeksPerDisk; ++w) {
            const auto weeksBack = static_cast<int>(LongTermHistory::maxWeeksPerDisk - w);
            older.push_back(benchEntry(start - days{7 * weeksBack}, w));
        }
        auto& entries = recent.disks[diskKey(k)];
        for (std::size_t i = 0; i < HistoryFile::maxEntriesPerDisk; ++i) {
            entries.push_back(
                benchEntry(start + hours{12 * static_cast<int>(i)}, older.size() + i));
        }
    }
    return {recent, weekly};
}

void RoundTrip8DisksOf5Years(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "qwk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const HistoryStore store{fs::path(pattern)};
    const Instant start = Instant{seconds{1765635785}};
    const auto [recent, weekly] = fiveYears(start);
    const auto disks = scannedDisks(kYearsDisks);
    std::size_t bytes = 0, points = 0;
    int launch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (store.save(recent) || store.saveLongTerm(weekly)) {
            state.SkipWithError("seeding the files failed");
        }
        bytes = fs::file_size(store.fileURL) + fs::file_size(store.longTermURL());
        state.ResumeTiming();

        // A week after the newest entry, so the reading that leaves the 60 starts a new week.
        const Instant now = start + days{40} + hours{launch};
        const auto out =
            History::attach(disks, store, "BENCH-" + std::to_string(launch++), true, now);
        points = out.front().trends.empty() ? 0 : out.front().trends.front().points.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // 260 weekly + 60 newest: the trends see all of them.
    state.counters["wear_points"] = static_cast<double>(points);
    if (points != LongTermHistory::maxWeeksPerDisk + HistoryFile::maxEntriesPerDisk) {
        state.SkipWithError("the trends did not see every reading");
    }
    std::error_code ec;
    fs::remove_all(pattern, ec);
}
BENCHMARK(RoundTrip8DisksOf5Years)->Unit(benchmark::kMillisecond);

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
