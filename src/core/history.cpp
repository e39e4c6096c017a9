#include "core/history.h"

#include <algorithm>
#include <cmath>

namespace quenwick::History {

namespace {

struct Counter {
    std::uint64_t high, low;
};

// 128-bit unsigned order: the high halves decide unless they are equal.
bool isLess(Counter a, Counter b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

double toDouble(Counter c) {
    return static_cast<double>(c.high) * 18446744073709551616.0 + static_cast<double>(c.low);
}

Counter of(const Counter128& c) {
    return {c.high, c.low};
}
Counter powerHours(const HistoryEntry& e) {
    return {e.powerHoursHigh, e.powerHoursLow};
}
Counter written(const HistoryEntry& e) {
    return {e.writtenHigh, e.writtenLow};
}
Counter mediaErrors(const HistoryEntry& e) {
    return {e.mediaErrorsHigh, e.mediaErrorsLow};
}

std::string connectionTag(const Connection& c) {
    switch (c.kind()) {
        case Connection::Kind::builtIn:
            return "builtIn";
        case Connection::Kind::usb:
            return "usb";
        case Connection::Kind::externalPCIe:
            return "pcie";
        case Connection::Kind::sata:
            return "sata";
        case Connection::Kind::other:
            break;
    }
    return "other:" + c.otherText();
}

// Keeps a launch's latest reading per disk only, and the series bounded.
void appendEntry(std::vector<HistoryEntry>& entries, HistoryEntry entry,
                 const std::string& session) {
    if (!entries.empty() && entries.back().session == session) entries.pop_back();
    entries.push_back(std::move(entry));
    if (entries.size() > HistoryFile::maxEntriesPerDisk) {
        entries.erase(entries.begin(),
                      entries.end() - static_cast<std::ptrdiff_t>(HistoryFile::maxEntriesPerDisk));
    }
}

void pruneDisks(HistoryFile& file) {
    if (file.disks.size() <= HistoryFile::maxDisks) return;
    struct Age {
        std::optional<Instant> newest;  // absent for an empty list: the most distant past
        std::string key;
    };
    std::vector<Age> ages;
    ages.reserve(file.disks.size());
    for (const auto& [key, entries] : file.disks) {
        ages.push_back({entries.empty() ? std::nullopt : std::optional(entries.back().date), key});
    }
    // Keys whose newest entries share a date go in key order, so pruning is repeatable.
    std::stable_sort(ages.begin(), ages.end(),
                     [](const Age& a, const Age& b) { return a.newest < b.newest; });
    const std::size_t excess = file.disks.size() - HistoryFile::maxDisks;
    for (std::size_t i = 0; i < excess; ++i) file.disks.erase(ages[i].key);
}

}  // namespace

std::string key(const DiskInfo& disk) {
    return connectionTag(disk.connection) + "|" + disk.productName.value_or("?") + "|" +
           std::to_string(disk.sizeBytes);
}

HistoryStatus compare(const SMARTReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session) {
    // The base is the newest reading of an earlier launch; this launch's own entry is no news.
    const auto base = std::find_if(entries.rbegin(), entries.rend(),
                                   [&](const HistoryEntry& e) { return e.session != session; });
    if (base == entries.rend()) return HistoryStatus::firstTime();

    if (isLess(of(reading.powerOnHours), powerHours(*base))) return HistoryStatus::notComparable();
    if (isLess(of(reading.dataUnitsWritten), written(*base))) {
        return HistoryStatus::notComparable();
    }
    if (base->percentageUsed > reading.percentageUsed) return HistoryStatus::notComparable();

    HistoryComparison c;
    c.previousDate = base->date;
    c.wearDelta = static_cast<std::int64_t>(reading.percentageUsed) - base->percentageUsed;
    c.spareDelta = static_cast<std::int64_t>(reading.availableSpare) - base->availableSpare;
    const double bytes = (toDouble(of(reading.dataUnitsWritten)) - toDouble(written(*base))) *
                         SMARTReading::bytesPerDataUnit;
    c.writtenDeltaBytes = (std::isnan(bytes) || bytes < 0) ? 0 : bytes;
    c.mediaErrorsDelta = isLess(of(reading.mediaErrors), mediaErrors(*base))
                             ? 0
                             : toDouble(of(reading.mediaErrors)) - toDouble(mediaErrors(*base));
    return HistoryStatus::compared(c);
}

std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           const std::string& session, Instant now, bool record) {
    std::map<std::string, int> keyCount;
    for (const auto& disk : disks) {
        if (disk.outcome.isRead()) ++keyCount[key(disk)];
    }

    std::map<std::string, HistoryStatus> result;
    for (const auto& disk : disks) {
        const SMARTReading* reading = disk.outcome.reading();
        if (reading == nullptr) continue;
        const std::string k = key(disk);

        if (keyCount[k] > 1) {
            // Two disks under one key would mix their series; neither can be trusted.
            result.insert_or_assign(disk.bsdName, HistoryStatus::notComparable());
            if (record) {
                file.disks.erase(k);
                if (file.pending) file.pending->erase(k);
            }
            continue;
        }

        const auto found = file.disks.find(k);
        std::vector<HistoryEntry> entries =
            found == file.disks.end() ? std::vector<HistoryEntry>{} : found->second;
        const HistoryStatus status = compare(*reading, entries, session);
        result.insert_or_assign(disk.bsdName, status);
        if (!record) continue;

        HistoryEntry entry(now, session, *reading);
        if (status.kind() != HistoryStatus::Kind::notComparable) {
            if (file.pending) file.pending->erase(k);
            appendEntry(entries, std::move(entry), session);
            file.disks.insert_or_assign(k, std::move(entries));
            continue;
        }

        // Counters went backwards (a reset, a swapped disk under the same name): hold the reading
        // back. If an earlier launch already held one back and this reading continues from it,
        // that pending reading starts the disk's new series.
        if (!file.pending) file.pending.emplace();
        const auto held = file.pending->find(k);
        const bool promote = held != file.pending->end() && held->second.session != session &&
                             !isLess(of(reading->powerOnHours), powerHours(held->second)) &&
                             !isLess(of(reading->dataUnitsWritten), written(held->second));
        if (promote) {
            std::vector<HistoryEntry> restarted{held->second};
            file.pending->erase(held);
            appendEntry(restarted, std::move(entry), session);
            file.disks.insert_or_assign(k, std::move(restarted));
        } else {
            file.pending->insert_or_assign(k, std::move(entry));
        }
    }

    if (file.pending && file.pending->empty()) file.pending.reset();
    pruneDisks(file);
    return result;
}

std::vector<DiskInfo> attach(std::vector<DiskInfo> disks, const std::optional<HistoryStore>& store,
                             const std::string& session, bool record, Instant now) {
    // Without a usable history no disk carries a status, not even one left from an earlier call.
    const auto clear = [&] {
        for (auto& disk : disks) disk.history.reset();
        return std::move(disks);
    };
    if (!store) return clear();
    // Held until this function returns. A run that cannot have it in time compares without
    // recording, as the report mode does, rather than overwrite the other run's readings.
    const std::optional<FileLock> lock =
        record ? store->lockForUpdate() : std::optional<FileLock>();
    if (!lock) record = false;
    const auto loaded = store->load(now, record);
    if (!loaded) return clear();

    HistoryFile working = *loaded;
    const auto statuses = apply(disks, working, session, now, record);
    if (record && working != *loaded) {
        // A failed save only costs this scan's record; the next recording scan starts again
        // from whatever file is on disk.
        (void)store->save(working);
    }
    for (auto& disk : disks) {
        const auto it = statuses.find(disk.bsdName);
        disk.history = it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
    return disks;
}

}  // namespace quenwick::History
