// What the first SATA disk of a run costs with smartmontools' drive database installed: the
// file read and searched to the end for a model it does not know (the slowest case: every entry
// passed over or tried), as `quenwick --report` pays it once per run.
// Reported as an error when the machine has no drivedb.h.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/health/drive_knowledge.h"

namespace {

using namespace quenwick;

bool databaseInstalled() {
    for (const auto& path : DriveKnowledge::defaultDatabasePaths())
        if (std::filesystem::exists(path)) return true;
    return false;
}

void DriveDatabaseFirstLookup(benchmark::State& state) {
    if (!databaseInstalled()) {
        state.SkipWithError("smartmontools' drivedb.h is not installed");
        return;
    }
    const std::size_t opensBefore = DriveKnowledge::databaseOpens();
    for (auto _ : state) {
        // Forgets what was read, so that each iteration reads the file again.
        DriveKnowledge::useDatabasePaths(DriveKnowledge::defaultDatabasePaths());
        const auto k = DriveKnowledge::forDrive("NO SUCH MODEL 0000", "0");
        benchmark::DoNotOptimize(&k);
    }
    state.counters["opens_per_iteration"] =
        static_cast<double>(DriveKnowledge::databaseOpens() - opensBefore) /
        static_cast<double>(state.iterations());
}
BENCHMARK(DriveDatabaseFirstLookup)->Unit(benchmark::kMillisecond);

// The parse alone, from the file's text in memory: the part of the first lookup that does not
// depend on the model.
void DriveDatabaseParse(benchmark::State& state) {
    std::string text;
    for (const auto& path : DriveKnowledge::defaultDatabasePaths()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            text.assign(std::istreambuf_iterator<char>(in), {});
            break;
        }
    }
    if (text.empty()) {
        state.SkipWithError("smartmontools' drivedb.h is not installed");
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto db = DriveDatabase::parse(text);
        entries = db.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(DriveDatabaseParse)->Unit(benchmark::kMillisecond);

// Each further disk of the same model: the answer kept from the first lookup.
void DriveDatabaseRepeatedLookup(benchmark::State& state) {
    DriveKnowledge::useDatabasePaths(DriveKnowledge::defaultDatabasePaths());
    (void)DriveKnowledge::forDrive("NO SUCH MODEL 0000", "0");
    for (auto _ : state) {
        const auto k = DriveKnowledge::forDrive("NO SUCH MODEL 0000", "0");
        benchmark::DoNotOptimize(&k);
    }
}
BENCHMARK(DriveDatabaseRepeatedLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
