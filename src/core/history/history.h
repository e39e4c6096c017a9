// Compares new readings with those of earlier launches and records them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/history/history_file.h"
#include "core/records/models.h"

namespace quenwick::History {

// connection tag | product name or "?" | size in bytes
std::string key(const DiskInfo& disk);
HistoryStatus compare(const SMARTReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session);
// The same rules for an ATA reading: power-on hours and wear must not go backwards; the growth of
// its error counters is reported in the comparison's `ata` part. An earlier entry without ATA
// counters is not comparable.
HistoryStatus compare(const AtaReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session);
std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           const std::string& session, Instant now, bool record);
// The same, also moving the readings that leave a disk's newest entries into its long-term series
// (when `longTerm` is given and `record` is set), and dropping the long-term series of disks whose
// newest entries go.
std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           LongTermHistory* longTerm, const std::string& session,
                                           Instant now, bool record);
// Adds `older` to a disk's long-term series and thins it: sorted by date, the last reading of each
// week (Monday to Sunday, UTC) kept with its counters as they were, weeks more than 260 before the
// newest one dropped.
void thin(std::vector<HistoryEntry>& weekly, std::vector<HistoryEntry> older);
// The series the trends are drawn from: the long-term readings older than the first of the
// newest entries, then the newest entries.
std::vector<HistoryEntry> joined(const std::vector<HistoryEntry>& weekly,
                                 const std::vector<HistoryEntry>& entries);
// `saveError`, when given, receives why a recording call could not record (the history could not
// be read, or its save failed), else it is cleared; the background watcher names it, the window
// drops it.
std::vector<DiskInfo> attach(std::vector<DiskInfo> disks, const std::optional<HistoryStore>& store,
                             const std::string& session, bool record, Instant now,
                             std::error_code* saveError = nullptr);
// A random version-4 UUID in upper case, made once per process.
const std::string& launchSession();
// The text form of a version-4 UUID made from 16 random bytes (the version and variant bits are
// set here): 36 characters, upper-case hexadecimal in groups of 8, 4, 4, 4 and 12.
std::string uuidText(std::array<std::uint8_t, 16> randomBytes);

}  // namespace quenwick::History
