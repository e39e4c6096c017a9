// The history file: per disk, a short series of past readings, and the store that reads,
// sets aside and writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/history_status.h"
#include "core/models.h"

namespace quenwick {

struct HistoryEntry {
    Instant date;
    std::string session;
    std::int64_t percentageUsed = 0;
    std::int64_t availableSpare = 0;
    std::uint64_t mediaErrorsLow = 0, mediaErrorsHigh = 0;
    std::uint64_t writtenLow = 0, writtenHigh = 0;
    std::uint64_t powerHoursLow = 0, powerHoursHigh = 0;

    HistoryEntry() = default;
    HistoryEntry(Instant date, std::string session, const SMARTReading& reading);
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

// JSON text of a history file, pretty-printed with members sorted by name.
std::string encodeHistory(const HistoryFile& file);
// Absent for anything that is not a well-formed history file (range and version not checked).
std::optional<HistoryFile> decodeHistory(std::string_view json);

struct HistoryStore {
    static constexpr std::uintmax_t maxFileBytes = 2000000;

    std::filesystem::path fileURL;

    explicit HistoryStore(const std::filesystem::path& directory);
    // $XDG_DATA_HOME (else ~/.local/share) / bundleID; absent when neither variable is set.
    static std::optional<std::filesystem::path> defaultDirectory(const std::string& bundleID);

    // Absent: no history can be used this time.
    std::optional<HistoryFile> load(Instant now, bool moveBroken) const;
    // Atomic replacement; the first failing step's error, or an empty error code.
    std::error_code save(const HistoryFile& file) const;
};

}  // namespace quenwick
