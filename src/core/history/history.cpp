#include "core/history/history.h"

#include "core/history/trends.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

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

// Keeps a launch's latest reading per disk only, and the series bounded; returns the readings
// that fell off the old end, oldest first.
std::vector<HistoryEntry> appendEntry(std::vector<HistoryEntry>& entries, HistoryEntry entry,
                                      const std::string& session) {
    if (!entries.empty() && entries.back().session == session) entries.pop_back();
    entries.push_back(std::move(entry));
    std::vector<HistoryEntry> dropped;
    if (entries.size() > HistoryFile::maxEntriesPerDisk) {
        const auto cut =
            entries.end() - static_cast<std::ptrdiff_t>(HistoryFile::maxEntriesPerDisk);
        dropped.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(cut));
        entries.erase(entries.begin(), cut);
    }
    return dropped;
}

void pruneDisks(HistoryFile& file, LongTermHistory* longTerm) {
    // A long-term series outlives neither its disk's newest entries nor a restart of its series.
    if (longTerm) {
        std::erase_if(longTerm->disks, [&](const auto& item) {
            return item.second.empty() || !file.disks.contains(item.first);
        });
    }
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
    for (std::size_t i = 0; i < excess; ++i) {
        file.disks.erase(ages[i].key);
        if (longTerm) longTerm->disks.erase(ages[i].key);
    }
}

// Weeks since the Monday before 1970-01-01 (a Thursday), in UTC.
std::int64_t weekOf(Instant date) {
    const std::int64_t shifted =
        std::chrono::floor<std::chrono::days>(date).time_since_epoch().count() + 3;
    return shifted >= 0 ? shifted / 7 : -((-shifted + 6) / 7);
}

}  // namespace

std::string key(const DiskInfo& disk) {
    return connectionTag(disk.connection) + "|" + disk.productName.value_or("?") + "|" +
           std::to_string(disk.sizeBytes);
}

namespace {

// What growth the counters show; a counter missing on either side, or one that fell, adds nothing.
std::uint64_t added(const std::optional<std::uint64_t>& now,
                    const std::optional<std::uint64_t>& then) {
    return now && then && *now > *then ? *now - *then : 0;
}

std::uint64_t saturatingSum(std::initializer_list<std::uint64_t> parts) {
    std::uint64_t sum = 0;
    for (const std::uint64_t part : parts) {
        sum = part > std::numeric_limits<std::uint64_t>::max() - sum
                  ? std::numeric_limits<std::uint64_t>::max()
                  : sum + part;
    }
    return sum;
}

AtaHistoryDelta ataDelta(const AtaCounters& now, const AtaCounters& then) {
    AtaHistoryDelta d;
    d.badSectorsAdded = saturatingSum({added(now.reallocated, then.reallocated),
                                       added(now.reportedUncorrectable, then.reportedUncorrectable),
                                       added(now.pending, then.pending),
                                       added(now.offlineUncorrectable, then.offlineUncorrectable)});
    d.connectionErrorsAdded = added(now.connectionErrors, then.connectionErrors);
    return d;
}

// Compares the entry a reading would be recorded as with the disk's recorded entries.
HistoryStatus compareEntry(const HistoryEntry& reading, const std::vector<HistoryEntry>& entries,
                           const std::string& session) {
    // The base is the newest reading of an earlier launch; this launch's own entry is no news.
    const auto base = std::find_if(entries.rbegin(), entries.rend(),
                                   [&](const HistoryEntry& e) { return e.session != session; });
    if (base == entries.rend()) return HistoryStatus::firstTime();

    if (isLess(powerHours(reading), powerHours(*base))) return HistoryStatus::notComparable();
    if (isLess(written(reading), written(*base))) return HistoryStatus::notComparable();
    if (base->percentageUsed > reading.percentageUsed) return HistoryStatus::notComparable();
    // An ATA reading against an NVMe record (or the other way round) is not the same disk.
    if (reading.ata.has_value() != base->ata.has_value()) return HistoryStatus::notComparable();

    HistoryComparison c;
    c.previousDate = base->date;
    c.wearDelta = reading.percentageUsed - base->percentageUsed;
    c.spareDelta = reading.availableSpare - base->availableSpare;
    const double bytes =
        (toDouble(written(reading)) - toDouble(written(*base))) * SMARTReading::bytesPerDataUnit;
    c.writtenDeltaBytes = (std::isnan(bytes) || bytes < 0) ? 0 : bytes;
    c.mediaErrorsDelta = isLess(mediaErrors(reading), mediaErrors(*base))
                             ? 0
                             : toDouble(mediaErrors(reading)) - toDouble(mediaErrors(*base));
    if (reading.ata) c.ata = ataDelta(*reading.ata, *base->ata);
    // A log emptied since (a disk reset to factory state) is no news of a test.
    if (reading.selfTest && reading.selfTest->result && base->selfTest &&
        reading.selfTest->result != base->selfTest->result) {
        c.selfTest = SelfTestNews{*reading.selfTest->result, reading.date};
    }
    return HistoryStatus::compared(c);
}

std::optional<HistoryEntry> entryFor(const DiskInfo& disk, Instant now,
                                     const std::string& session) {
    if (const SMARTReading* r = disk.outcome.reading()) return HistoryEntry(now, session, *r);
    if (const AtaReading* r = disk.outcome.ataReading()) return HistoryEntry(now, session, *r);
    return std::nullopt;
}

}  // namespace

HistoryStatus compare(const SMARTReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session) {
    return compareEntry(HistoryEntry({}, session, reading), entries, session);
}

HistoryStatus compare(const AtaReading& reading, const std::vector<HistoryEntry>& entries,
                      const std::string& session) {
    return compareEntry(HistoryEntry({}, session, reading), entries, session);
}

void thin(std::vector<HistoryEntry>& weekly, std::vector<HistoryEntry> older) {
    if (older.empty()) return;
    weekly.insert(weekly.end(), std::make_move_iterator(older.begin()),
                  std::make_move_iterator(older.end()));
    std::stable_sort(weekly.begin(), weekly.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.date < b.date; });
    // Walking from the newest, the first reading met in a week is that week's last one.
    std::vector<HistoryEntry> kept;
    const std::int64_t newestWeek = weekOf(weekly.back().date);
    std::optional<std::int64_t> keptWeek;
    for (auto it = weekly.rbegin(); it != weekly.rend(); ++it) {
        const std::int64_t week = weekOf(it->date);
        if (newestWeek - week >= static_cast<std::int64_t>(LongTermHistory::maxWeeksPerDisk)) {
            break;
        }
        if (keptWeek == week) continue;
        keptWeek = week;
        kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    weekly = std::move(kept);
}

std::vector<HistoryEntry> joined(const std::vector<HistoryEntry>& weekly,
                                 const std::vector<HistoryEntry>& entries) {
    std::vector<HistoryEntry> all;
    all.reserve(weekly.size() + entries.size());
    for (const auto& e : weekly) {
        // A save cut short between the two files may leave a reading in both.
        if (entries.empty() || e.date < entries.front().date) all.push_back(e);
    }
    all.insert(all.end(), entries.begin(), entries.end());
    return all;
}

std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           const std::string& session, Instant now, bool record) {
    return apply(disks, file, nullptr, session, now, record);
}

std::map<std::string, HistoryStatus> apply(const std::vector<DiskInfo>& disks, HistoryFile& file,
                                           LongTermHistory* longTerm, const std::string& session,
                                           Instant now, bool record) {
    std::map<std::string, int> keyCount;
    for (const auto& disk : disks) {
        if (disk.outcome.isRead() || disk.outcome.isAtaRead()) ++keyCount[key(disk)];
    }

    std::map<std::string, HistoryStatus> result;
    for (const auto& disk : disks) {
        std::optional<HistoryEntry> entry = entryFor(disk, now, session);
        if (!entry) continue;
        const std::string k = key(disk);

        if (keyCount[k] > 1) {
            // Two disks under one key would mix their series; neither can be trusted.
            result.insert_or_assign(disk.bsdName, HistoryStatus::notComparable());
            if (record) {
                file.disks.erase(k);
                if (file.pending) file.pending->erase(k);
                if (longTerm) longTerm->disks.erase(k);
            }
            continue;
        }

        const auto found = file.disks.find(k);
        std::vector<HistoryEntry> entries =
            found == file.disks.end() ? std::vector<HistoryEntry>{} : found->second;
        const HistoryStatus status = compareEntry(*entry, entries, session);
        result.insert_or_assign(disk.bsdName, status);
        if (!record) continue;

        if (status.kind() != HistoryStatus::Kind::notComparable) {
            if (file.pending) file.pending->erase(k);
            auto dropped = appendEntry(entries, std::move(*entry), session);
            if (longTerm && !dropped.empty()) thin(longTerm->disks[k], std::move(dropped));
            file.disks.insert_or_assign(k, std::move(entries));
            continue;
        }

        // Counters went backwards (a reset, a swapped disk under the same name): hold the reading
        // back. If an earlier launch already held one back and this reading continues from it,
        // that pending reading starts the disk's new series.
        if (!file.pending) file.pending.emplace();
        const auto held = file.pending->find(k);
        const bool promote = held != file.pending->end() && held->second.session != session &&
                             !isLess(powerHours(*entry), powerHours(held->second)) &&
                             !isLess(written(*entry), written(held->second));
        if (promote) {
            std::vector<HistoryEntry> restarted{held->second};
            file.pending->erase(held);
            appendEntry(restarted, std::move(*entry), session);
            file.disks.insert_or_assign(k, std::move(restarted));
            if (longTerm) longTerm->disks.erase(k);
        } else {
            file.pending->insert_or_assign(k, std::move(*entry));
        }
    }

    if (file.pending && file.pending->empty()) file.pending.reset();
    pruneDisks(file, record ? longTerm : nullptr);
    return result;
}

std::vector<DiskInfo> attach(std::vector<DiskInfo> disks, const std::optional<HistoryStore>& store,
                             const std::string& session, bool record, Instant now,
                             std::error_code* saveError) {
    if (saveError) saveError->clear();
    // Without a usable history no disk carries a status, not even one left from an earlier call.
    const auto clear = [&] {
        for (auto& disk : disks) {
            disk.history.reset();
            disk.trends.clear();
        }
        return std::move(disks);
    };
    if (!store) return clear();
    // Held until this function returns. A run that cannot have it in time compares without
    // recording, as the report mode does, rather than overwrite the other run's readings.
    std::error_code lockError;
    const std::optional<FileLock> lock =
        record ? store->lockForUpdate(&lockError) : std::optional<FileLock>();
    if (record && !lock && lockError && saveError) *saveError = lockError;
    if (!lock) record = false;
    errno = 0;
    const auto loaded = store->load(now, record);
    if (!loaded) {
        // Nothing can be recorded either; the failing read or move left its errno behind.
        if (record && saveError)
            *saveError = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        return clear();
    }

    // The long-term file follows the same rules, but what happens to it never touches the newest
    // entries: unreadable, it is left alone (and not written) and the trends look back less far.
    const auto longLoaded = store->loadLongTerm(now, record);
    LongTermHistory longWorking = longLoaded.value_or(LongTermHistory());

    HistoryFile working = *loaded;
    const auto statuses =
        apply(disks, working, longLoaded ? &longWorking : nullptr, session, now, record);
    if (record) {
        // The long-term file first: a run cut short between the two saves leaves a reading in
        // both files (joined() reads it once) rather than in neither.
        std::error_code longSaved;
        if (longLoaded && longWorking != *longLoaded) longSaved = store->saveLongTerm(longWorking);
        // A failed save only costs this scan's record; the next recording scan starts again
        // from whatever file is on disk.
        std::error_code saved;
        if (working != *loaded) saved = store->save(working);
        if (saveError) *saveError = saved ? saved : longSaved;
    }
    for (auto& disk : disks) {
        const auto it = statuses.find(disk.bsdName);
        disk.history = it == statuses.end() ? std::nullopt : std::optional(it->second);
        disk.trends.clear();
        const std::optional<HistoryEntry> current = entryFor(disk, now, session);
        // Counters that went backwards start a new series; the old one would not join up.
        if (!current || !disk.history ||
            disk.history->kind() == HistoryStatus::Kind::notComparable) {
            continue;
        }
        const std::string k = key(disk);
        const auto found = working.disks.find(k);
        std::vector<HistoryEntry> entries =
            found == working.disks.end() ? std::vector<HistoryEntry>{} : found->second;
        // A recording scan has the reading in the file already; otherwise it joins here.
        std::vector<HistoryEntry> dropped;
        if (!record) dropped = appendEntry(entries, *current, session);
        const auto weekly = longWorking.disks.find(k);
        if (weekly != longWorking.disks.end() || !dropped.empty()) {
            std::vector<HistoryEntry> older =
                weekly == longWorking.disks.end() ? std::vector<HistoryEntry>{} : weekly->second;
            thin(older, std::move(dropped));
            entries = joined(older, entries);
        }
        disk.trends = current->ata ? Trends::fromAtaHistory(entries) : Trends::fromHistory(entries);
    }
    return disks;
}

}  // namespace quenwick::History
