// The history file: per disk, a short series of past readings, and the store that reads,
// sets aside and writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/file_io.h"
#include "core/records/history_status.h"
#include "core/records/models.h"

namespace quenwick {

// An ATA disk's error counters at one reading; each absent when the disk does not keep it or
// its raw value could not be trusted.
struct AtaCounters {
    std::optional<std::uint64_t> reallocated;            // 5
    std::optional<std::uint64_t> reportedUncorrectable;  // 187
    std::optional<std::uint64_t> pending;                // 197
    std::optional<std::uint64_t> offlineUncorrectable;   // 198
    std::optional<std::uint64_t> connectionErrors;       // 199

    explicit AtaCounters(const AtaReading& reading);
    AtaCounters() = default;
    bool operator==(const AtaCounters&) const = default;
};

struct HistoryEntry {
    Instant date;
    std::string session;
    std::int64_t percentageUsed = 0;
    std::int64_t availableSpare = 0;
    std::uint64_t mediaErrorsLow = 0, mediaErrorsHigh = 0;
    std::uint64_t writtenLow = 0, writtenHigh = 0;
    std::uint64_t powerHoursLow = 0, powerHoursHigh = 0;
    // Only for an ATA reading. It travels as one extra member, "ata", which loaders that know
    // only the members above skip, so an ATA entry also carries them: its power-on hours and
    // Device Statistics wear (0 when unknown), and zeros for what ATA disks do not count.
    std::optional<AtaCounters> ata;
    // The newest finished self-test the disk logged, as member "selfTest"; absent when the disk
    // kept no self-test log that could be read, and in entries older loaders wrote. They skip
    // the member, and a member that cannot be read is skipped here too rather than cost the file.
    std::optional<NewestSelfTest> selfTest = std::nullopt;

    HistoryEntry() = default;
    HistoryEntry(Instant date, std::string session, const SMARTReading& reading);
    HistoryEntry(Instant date, std::string session, const AtaReading& reading);
    bool operator==(const HistoryEntry&) const = default;
};

struct HistoryFile {
    static constexpr std::size_t maxEntriesPerDisk = 60;
    static constexpr std::size_t maxDisks = 30;

    int version = 1;
    std::map<std::string, std::vector<HistoryEntry>> disks;
    std::optional<std::map<std::string, HistoryEntry>> pending;

    bool valuesInRange() const;
    bool operator==(const HistoryFile&) const = default;
};

// The readings that have left a disk's newest entries, thinned to the last one of each week (weeks
// start on Monday, UTC) and kept for up to five years, so that trends and the endurance forecast
// can look back further than the newest entries reach. It lives in a file of its own beside the
// history file: that file keeps its format, size ceiling and readers unchanged, and a damaged
// long-term file costs only the look back, never the newest entries.
struct LongTermHistory {
    static constexpr std::size_t maxWeeksPerDisk = 260;

    int version = 1;
    // Per disk key, oldest first; only keys that the history file also holds.
    std::map<std::string, std::vector<HistoryEntry>> disks;

    bool valuesInRange() const;
    bool operator==(const LongTermHistory&) const = default;
};

// JSON text of a history file, pretty-printed with members sorted by name.
std::string encodeHistory(const HistoryFile& file);
// The same text, or absent when it would not read back as the same file: a key or session that is
// not valid UTF-8 (the plain encoder replaces such bytes with U+FFFD). save() writes only this.
std::optional<std::string> encodeHistoryChecked(const HistoryFile& file);
// Absent for anything that is not a well-formed history file (range and version not checked).
std::optional<HistoryFile> decodeHistory(std::string_view json);

// The long-term file's text: compact (it holds up to 260 entries per disk), members sorted.
std::optional<std::string> encodeLongTermChecked(const LongTermHistory& file);
// Absent for anything that is not a well-formed long-term file (range and version not checked).
std::optional<LongTermHistory> decodeLongTerm(std::string_view json);

// "2026-12-13T14:23:05Z": UTC, whole seconds (the fraction is dropped toward the past).
std::string formatHistoryDate(Instant date);
// Accepts exactly the form formatHistoryDate writes, for a real calendar date and time of day;
// no fractional seconds, no numeric offsets, no lower-case letters; absent also for a date that
// Instant cannot hold (before 1678 or after 2262).
std::optional<Instant> parseHistoryDate(std::string_view text);

// One environment variable, absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment, for real use; tests pass their own lookup instead.
std::optional<std::string> processEnvironment(const char* name);

struct HistoryStore {
    static constexpr std::uintmax_t maxFileBytes = 2000000;
    // 30 disks x 260 weeks of the largest entries (every counter at 20 digits, all ATA counters)
    // stay below this.
    static constexpr std::uintmax_t maxLongTermFileBytes = 8000000;

    std::filesystem::path fileURL;
    // How long a recording run waits for another one to finish its load-apply-save.
    std::chrono::milliseconds lockWait{2000};

    explicit HistoryStore(const std::filesystem::path& directory);
    // $XDG_DATA_HOME (else $HOME/.local/share) / bundleID; absent when neither is an absolute path.
    static std::optional<std::filesystem::path> defaultDirectory(const std::string& bundleID);
    // The same, over the given environment. XDG_DATA_HOME counts only when it is an absolute path
    // (as the XDG base directory rules say); HOME only when absolute too.
    static std::optional<std::filesystem::path> defaultDirectory(
        const std::string& bundleID, const EnvironmentLookup& environment);

    // Absent: no history can be used this time.
    std::optional<HistoryFile> load(Instant now, bool moveBroken) const;
    // Atomic replacement; the first failing step's error, or an empty error code.
    std::error_code save(const HistoryFile& file) const;
    // "history-weekly.json" beside the history file.
    std::filesystem::path longTermURL() const;
    // The same rules as load(), for the long-term file; a broken one is set aside as
    // "history-weekly.broken-" + seconds + ".json".
    std::optional<LongTermHistory> loadLongTerm(Instant now, bool moveBroken) const;
    std::error_code saveLongTerm(const LongTermHistory& file) const;
    // The lock that a run holds from loading to saving, so that two runs at once do not both
    // read the old file and the later save drop the other's readings. It lives in a lock file
    // beside the history (the history itself is replaced by each save). Creates the directory;
    // absent when the lock cannot be had within `lockWait`. `error`, when given, names why the
    // directory could not be made (it stays clear when another run merely holds the lock).
    std::optional<FileLock> lockForUpdate(std::error_code* error = nullptr) const;
};

}  // namespace quenwick
