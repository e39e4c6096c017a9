// Compares new readings with those of earlier launches and records them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/history_file.h"
#include "core/models.h"

namespace quenwick::History {

// connection tag | product name or "?" | size in bytes
std::string key(const DiskInfo& disk);
HistoryStatus compare(const SMARTReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session);
std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           const std::string& session, Instant now, bool record);
std::vector<DiskInfo> attach(std::vector<DiskInfo> disks, const std::optional<HistoryStore>& store,
                             const std::string& session, bool record, Instant now);
// A random version-4 UUID in upper case, made once per process.
const std::string& launchSession();

}  // namespace quenwick::History
