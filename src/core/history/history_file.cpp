#include "core/history/history_file.h"

#include <limits>

#include "core/base/json_strict.h"
#include "core/health/ata_values.h"

namespace quenwick {

using nlohmann::json;

HistoryEntry::HistoryEntry(Instant date, std::string session, const SMARTReading& reading)
    : date(date),
      session(std::move(session)),
      percentageUsed(reading.percentageUsed),
      availableSpare(reading.availableSpare),
      mediaErrorsLow(reading.mediaErrors.low),
      mediaErrorsHigh(reading.mediaErrors.high),
      writtenLow(reading.dataUnitsWritten.low),
      writtenHigh(reading.dataUnitsWritten.high),
      powerHoursLow(reading.powerOnHours.low),
      powerHoursHigh(reading.powerOnHours.high) {}

AtaCounters::AtaCounters(const AtaReading& reading)
    : reallocated(AtaValues::reallocatedSectors(reading)),
      reportedUncorrectable(AtaValues::reportedUncorrectable(reading)),
      pending(AtaValues::pendingSectors(reading)),
      offlineUncorrectable(AtaValues::offlineUncorrectable(reading)),
      connectionErrors(AtaValues::connectionErrors(reading)) {}

HistoryEntry::HistoryEntry(Instant date, std::string session, const AtaReading& reading)
    : date(date),
      session(std::move(session)),
      percentageUsed(AtaValues::percentageUsed(reading).value_or(0)),
      ata(AtaCounters(reading)) {
    if (const auto power = AtaValues::powerOnTime(reading)) powerHoursLow = power->hours;
}

namespace {

// The counters' member names in the "ata" object, each written only when known.
struct AtaMember {
    const char* name;
    std::optional<std::uint64_t> AtaCounters::*field;
};
constexpr AtaMember ataMembers[] = {
    {"connectionErrors", &AtaCounters::connectionErrors},
    {"offlineUncorrectable", &AtaCounters::offlineUncorrectable},
    {"pending", &AtaCounters::pending},
    {"reallocated", &AtaCounters::reallocated},
    {"reportedUncorrectable", &AtaCounters::reportedUncorrectable},
};

bool inByteRange(std::int64_t v) {
    return v >= 0 && v <= 255;
}
bool entryInRange(const HistoryEntry& e) {
    return inByteRange(e.percentageUsed) && inByteRange(e.availableSpare);
}

json entryJson(const HistoryEntry& e) {
    // nlohmann::json keeps members in a std::map, so every object is written sorted by name.
    json o{{"date", formatHistoryDate(e.date)},  {"session", e.session},
           {"percentageUsed", e.percentageUsed}, {"availableSpare", e.availableSpare},
           {"mediaErrorsLow", e.mediaErrorsLow}, {"mediaErrorsHigh", e.mediaErrorsHigh},
           {"writtenLow", e.writtenLow},         {"writtenHigh", e.writtenHigh},
           {"powerHoursLow", e.powerHoursLow},   {"powerHoursHigh", e.powerHoursHigh}};
    if (e.ata) {
        json counters = json::object();
        for (const auto& m : ataMembers) {
            if (const auto& value = (*e.ata).*m.field) counters[m.name] = *value;
        }
        o["ata"] = std::move(counters);
    }
    return o;
}

// Absent when the member is there but is not an object of unsigned counters.
std::optional<std::optional<AtaCounters>> decodeAtaCounters(const json& entry) {
    const auto found = entry.find("ata");
    if (found == entry.end()) return std::optional<AtaCounters>();
    if (!found->is_object()) return std::nullopt;
    AtaCounters counters;
    for (const auto& m : ataMembers) {
        if (!found->contains(m.name)) continue;
        const auto value = JsonStrict::unsignedMember(*found, m.name);
        if (!value) return std::nullopt;
        counters.*m.field = *value;
    }
    return std::optional<AtaCounters>(counters);
}

json fileJson(const HistoryFile& file) {
    json disks = json::object();
    for (const auto& [key, entries] : file.disks) {
        json list = json::array();
        for (const auto& e : entries) list.push_back(entryJson(e));
        disks[key] = std::move(list);
    }
    json root = json::object();
    root["version"] = file.version;
    root["disks"] = std::move(disks);
    if (file.pending) {
        json pending = json::object();
        for (const auto& [key, entry] : *file.pending) pending[key] = entryJson(entry);
        root["pending"] = std::move(pending);
    }
    return root;
}

json longTermJson(const LongTermHistory& file) {
    json disks = json::object();
    for (const auto& [key, entries] : file.disks) {
        json list = json::array();
        for (const auto& e : entries) list.push_back(entryJson(e));
        disks[key] = std::move(list);
    }
    return json{{"version", file.version}, {"disks", std::move(disks)}};
}

std::optional<HistoryEntry> decodeEntry(const json& o) {
    using namespace JsonStrict;
    if (!o.is_object()) return std::nullopt;
    const auto dateText = stringMember(o, "date");
    const auto date = dateText ? parseHistoryDate(*dateText) : std::nullopt;
    auto session = stringMember(o, "session");
    const auto used = integerMember(o, "percentageUsed");
    const auto spare = integerMember(o, "availableSpare");
    const auto mediaLow = unsignedMember(o, "mediaErrorsLow");
    const auto mediaHigh = unsignedMember(o, "mediaErrorsHigh");
    const auto writtenLow = unsignedMember(o, "writtenLow");
    const auto writtenHigh = unsignedMember(o, "writtenHigh");
    const auto hoursLow = unsignedMember(o, "powerHoursLow");
    const auto hoursHigh = unsignedMember(o, "powerHoursHigh");
    auto ata = decodeAtaCounters(o);
    if (!date || !session || !used || !spare || !mediaLow || !mediaHigh || !writtenLow ||
        !writtenHigh || !hoursLow || !hoursHigh || !ata) {
        return std::nullopt;
    }
    HistoryEntry e;
    e.date = *date;
    e.session = std::move(*session);
    e.percentageUsed = *used;
    e.availableSpare = *spare;
    e.mediaErrorsLow = *mediaLow;
    e.mediaErrorsHigh = *mediaHigh;
    e.writtenLow = *writtenLow;
    e.writtenHigh = *writtenHigh;
    e.powerHoursLow = *hoursLow;
    e.powerHoursHigh = *hoursHigh;
    e.ata = std::move(*ata);
    return e;
}

}  // namespace

bool HistoryFile::valuesInRange() const {
    for (const auto& [key, entries] : disks) {
        for (const auto& e : entries) {
            if (!entryInRange(e)) return false;
        }
    }
    if (pending) {
        for (const auto& [key, e] : *pending) {
            if (!entryInRange(e)) return false;
        }
    }
    return true;
}

bool LongTermHistory::valuesInRange() const {
    for (const auto& [key, entries] : disks) {
        for (const auto& e : entries) {
            if (!entryInRange(e)) return false;
        }
    }
    return true;
}

std::string encodeHistory(const HistoryFile& file) {
    return fileJson(file).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<std::string> encodeHistoryChecked(const HistoryFile& file) {
    try {
        return fileJson(file).dump(2, ' ', false, json::error_handler_t::strict) + "\n";
    } catch (const json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

std::optional<std::string> encodeLongTermChecked(const LongTermHistory& file) {
    try {
        return longTermJson(file).dump(-1, ' ', false, json::error_handler_t::strict) + "\n";
    } catch (const json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

namespace {

// The "version" and "disks" members both files share; false when either is missing or malformed.
bool decodeVersionAndDisks(const json& root, int& version,
                           std::map<std::string, std::vector<HistoryEntry>>& out) {
    const auto number = JsonStrict::integerMember(root, "version");
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return false;
    }
    version = static_cast<int>(*number);

    const auto disks = root.find("disks");
    if (disks == root.end() || !disks->is_object()) return false;
    for (const auto& [key, list] : disks->items()) {
        if (!list.is_array()) return false;
        std::vector<HistoryEntry> entries;
        entries.reserve(list.size());
        for (const auto& item : list) {
            auto entry = decodeEntry(item);
            if (!entry) return false;
            entries.push_back(std::move(*entry));
        }
        out.emplace(key, std::move(entries));
    }
    return true;
}

}  // namespace

std::optional<LongTermHistory> decodeLongTerm(std::string_view text) {
    const auto root = JsonStrict::parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    LongTermHistory file;
    if (!decodeVersionAndDisks(*root, file.version, file.disks)) return std::nullopt;
    return file;
}

std::optional<HistoryFile> decodeHistory(std::string_view text) {
    const auto root = JsonStrict::parse(text);
    if (!root || !root->is_object()) return std::nullopt;

    HistoryFile file;
    if (!decodeVersionAndDisks(*root, file.version, file.disks)) return std::nullopt;

    const auto pending = root->find("pending");
    if (pending != root->end() && !pending->is_null()) {
        if (!pending->is_object()) return std::nullopt;
        file.pending.emplace();
        for (const auto& [key, item] : pending->items()) {
            auto entry = decodeEntry(item);
            if (!entry) return std::nullopt;
            file.pending->emplace(key, std::move(*entry));
        }
    }
    return file;
}

}  // namespace quenwick
