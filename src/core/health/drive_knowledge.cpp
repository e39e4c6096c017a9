/*
 * Works out how a given drive model's vendor attribute values must be read, from two sources: a
 * built-in table of rows and the presets that smartmontools' drive database gives the model.
 * forDrive holds one mutex for the whole lookup and answers from a per-(model, firmware) cache. On
 * a miss it reads the database file the first time it is needed and searches its text for the
 * model's presets. It turns those presets into Knowledge and lets every field the table sets
 * override the database's value. useDatabasePaths swaps the paths and drops the text and the
 * cache, so the next lookup reads again.
 */
#include "core/health/drive_knowledge.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "core/health/drive_pattern.h"

namespace quenwick::DriveKnowledge {

namespace {

using P = PowerOnUnit;
using T = Temperature;
using C = Count;

constexpr const char* libatasmart = "libatasmart quirk table (atasmart.c, quirk_database)";
constexpr const char* drivedb = "smartmontools drive database (drivedb.h)";

// Rows are tried in order; the first whose model and firmware patterns match the whole model
// and firmware answers. Each names where its facts come from.
const std::array<Row, 21> rows = {{
    // libatasmart: "seems to be specific to this firmware". On it, 9 counts minutes and 197/198
    // hold other data (a real MHY2250BH/0085000B reads 197 = 0x27C51E8F0003: "3" is no count).
    {"FUJITSU MHY2(120|250)BH",
     "0085000B",
     {.powerOn = P::minutes, .pending = C::unknown, .offlineUncorrectable = C::unknown},
     libatasmart},
    {"FUJITSU MHR2040AT", "", {.powerOn = P::seconds}, libatasmart},
    {"FUJITSU MHS20[6432]0AT(  .)?", "", {.powerOn = P::seconds}, libatasmart},
    {"FUJITSU MHT2...(AH|AS|AT|BH)U?.*", "", {.powerOn = P::seconds}, drivedb},
    {"FUJITSU MHU2...ATU?.*", "", {.powerOn = P::seconds}, drivedb},
    {"FUJITSU MHV2...(AH|AS|AT|BH|BS|BT).*", "", {.powerOn = P::seconds}, drivedb},
    // An Apple-branded SSD (freedesktop.org bug 24700): 5 and 190 are not what their ids say.
    {"MCCOE64GEMPP",
     "2\\.9\\.0[3-9]",
     {.airflowTemperature = T::unknown, .reallocated = C::unknown},
     libatasmart},
    {"SAMSUNG SV4012H", "", {.powerOn = P::halfMinutes}, libatasmart},
    {"SAMSUNG SV(0412|1204)H",
     "",
     {.powerOn = P::halfMinutes, .temperature = T::tenthsCelsius},
     libatasmart},
    {"SAMSUNG SP40A2H", "RR100-07", {.powerOn = P::halfMinutes}, libatasmart},
    {"SAMSUNG SP8004H", "QW100-61", {.powerOn = P::halfMinutes}, libatasmart},
    {"Maxtor 2B0(0[468]|1[05]|20)H1",
     "",
     {.powerOn = P::minutes, .temperature = T::unknown},
     libatasmart},
    {"Maxtor 4G(120J6|160J[68])",
     "",
     {.powerOn = P::minutes, .temperature = T::unknown},
     libatasmart},
    {"Maxtor 4D0(20H1|40H2|60H3|80H4)",
     "",
     {.powerOn = P::minutes, .temperature = T::unknown},
     libatasmart},
    {"HITACHI_DK14FA-20B", "", {.powerOn = P::minutes}, libatasmart},
    {"HITACHI_DK23..-..B?", "", {.powerOn = P::minutes}, libatasmart},
    {"HITACHI_DK23FA-20J|HTA422020F9AT[JN]0", "", {.powerOn = P::minutes}, libatasmart},
    // drivedb "Maxtor DiamondMax 60 ATA 100" and "DiamondMax 80": -v 9,minutes.
    {"Maxtor 9(1023H2|1536H2|2049H3|2305H3|3073H4|4098H6|4610H6|6147H8)",
     "",
     {.powerOn = P::minutes},
     drivedb},
    {"Maxtor (98196H8|96147H6)", "", {.powerOn = P::minutes}, drivedb},
    // drivedb "Maxtor DiamondMax Plus 9": -v 9,minutes.
    {"Maxtor 6Y((060|080|120|160)L0|(060|080|120|160|200|250)P0|(060|080|120|160|200|250)M0)",
     "",
     {.powerOn = P::minutes},
     drivedb},
    // drivedb "Toshiba 2.5\" HDD MK..51GSY": -v 9,minutes.
    {"TOSHIBA MK(80|12|16|25)51GSY", "", {.powerOn = P::minutes}, drivedb},
}};

// Attribute 9's format as a unit: "min2hour" gives minutes, "raw48" gives nullopt (the common
// hours reading), and any format not listed here, such as "xyz", gives unknown.
std::optional<PowerOnUnit> powerOnFormat(std::string_view f) {
    if (f == "minutes" || f == "min2hour") return P::minutes;
    if (f == "halfminutes" || f == "halfmin2hour") return P::halfMinutes;
    if (f == "seconds" || f == "sec2hour") return P::seconds;
    if (f == "msec24hour32") return P::hoursWithMilliseconds;
    if (f.starts_with("raw") || f.starts_with("hex")) return std::nullopt;  // the common reading
    return P::unknown;
}

// Only "10xCelsius" changes the scale; "tempminmax" and raw formats keep the common byte-0
// reading, and anything else makes the temperature unknown.
std::optional<Temperature> temperatureFormat(std::string_view f) {
    if (f == "10xCelsius") return T::tenthsCelsius;
    if (f == "tempminmax" || f.starts_with("raw")) return std::nullopt;
    return T::unknown;
}

// raw16 formats put a count in the low word and other words above it; a hex format says the
// value is a pattern to look at, not a number.
std::optional<Count> countFormat(std::string_view f) {
    // Tested before the general "raw" prefix: "raw16(raw16)" also starts with "raw" and would
    // otherwise fall to nullopt.
    if (f.starts_with("raw16")) return C::low16;
    if (f.starts_with("raw") || f == "offlinescanuncsectorct" || f == "increasing")
        return std::nullopt;
    return C::unknown;
}

// Shared by forDrive and useDatabasePaths; every member is touched only while lock is held.
struct State {
    std::mutex lock;
    std::vector<std::string> paths = defaultDatabasePaths();
    bool read = false;
    // The file's text, searched for each new model: the entries are never all built.
    std::string database;
    // Keyed by the exact model and firmware strings, so each distinct pair is searched for at most
    // once until the paths change.
    std::map<std::pair<std::string, std::string>, Knowledge> answers;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
State& state() {
    static State s;
    return s;
}

// Atomic because databaseOpens reads it without taking the state lock.
std::atomic<std::size_t> opens{0};

// Bounded: a file larger than the parser takes is cut there (the parser says so).
std::optional<std::string> readAtMost(const std::string& path, std::size_t limit) {
    // Counted before the open, so a path that fails to open counts too.
    ++opens;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    // Stops once the limit is reached; the last read can pass it by up to one buffer.
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file; any other error ends the loop and the text read so far is still
        // returned.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Keeps one byte past the limit so the entry reader still sees the text as too long and
    // reports truncation: 8 MiB plus 40 KB read becomes 8 MiB plus 1 byte.
    if (text.size() > limit) text.resize(limit + 1);
    return text;
}

void readDatabase(State& s) {
    // Set before trying any path, so when none opens, the empty text is searched and no file is
    // tried again on later lookups.
    s.read = true;
    // The first path that opens wins, even when its file is empty.
    for (const std::string& path : s.paths) {
        if (auto text = readAtMost(path, DriveDatabase::maxFileBytes)) {
            s.database = std::move(*text);
            return;
        }
    }
}

}  // namespace

std::span<const Row> table() {
    return rows;
}

Knowledge fromTable(std::string_view model, std::string_view firmware) {
    for (const Row& row : rows) {
        if (!DrivePattern::matchesWhole(row.model, model)) continue;
        // An empty firmware pattern matches any firmware.
        if (row.firmware[0] != '\0' && !DrivePattern::matchesWhole(row.firmware, firmware))
            continue;
        return row.knowledge;
    }
    // No row matched: every field is empty, which means the common reading.
    return {};
}

// Only ids 5, 9, 187, 190, 194, 197 and 198 are mapped; a later preset for the same id overwrites
// an earlier one.
Knowledge fromPresets(const std::vector<DriveDatabase::Preset>& presets) {
    Knowledge k;
    for (const auto& p : presets) {
        switch (p.id) {
            case 5:
                k.reallocated = countFormat(p.format);
                break;
            case 9:
                k.powerOn = powerOnFormat(p.format);
                break;
            case 187:
                k.reportedUncorrectable = countFormat(p.format);
                break;
            case 190:
                k.airflowTemperature = temperatureFormat(p.format);
                break;
            case 194:
                k.temperature = temperatureFormat(p.format);
                break;
            case 197:
                k.pending = countFormat(p.format);
                break;
            case 198:
                k.offlineUncorrectable = countFormat(p.format);
                break;
            default:
                break;
        }
    }
    return k;
}

// Field by field, the table's value replaces the database's. For SAMSUNG SV0412H the row's
// halfMinutes and tenthsCelsius win, while a reallocated format from the database is kept.
Knowledge merged(const Knowledge& ours, const Knowledge& database) {
    Knowledge k = database;
    if (ours.powerOn) k.powerOn = ours.powerOn;
    if (ours.temperature) k.temperature = ours.temperature;
    if (ours.airflowTemperature) k.airflowTemperature = ours.airflowTemperature;
    if (ours.reallocated) k.reallocated = ours.reallocated;
    if (ours.reportedUncorrectable) k.reportedUncorrectable = ours.reportedUncorrectable;
    if (ours.pending) k.pending = ours.pending;
    if (ours.offlineUncorrectable) k.offlineUncorrectable = ours.offlineUncorrectable;
    return k;
}

Knowledge forDrive(std::string_view model, std::string_view firmware) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    auto key = std::make_pair(std::string(model), std::string(firmware));
    // A cached answer returns before any file is read or pattern compiled.
    if (const auto found = s.answers.find(key); found != s.answers.end()) return found->second;
    if (!s.read) readDatabase(s);
    Knowledge database;
    // When no entry matches, the database side stays empty and only the table can speak.
    if (auto presets = DriveDatabase::presetsInText(s.database, model, firmware))
        database = fromPresets(*presets);
    const Knowledge k = merged(fromTable(model, firmware), database);
    s.answers.emplace(std::move(key), k);
    return k;
}

// Tried in this order by readDatabase.
std::vector<std::string> defaultDatabasePaths() {
    return {"/var/lib/smartmontools/drivedb/drivedb.h", "/usr/share/smartmontools/drivedb.h"};
}

void useDatabasePaths(std::vector<std::string> paths) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    s.paths = std::move(paths);
    // Clearing read, the text and the cache makes the next forDrive read the file from the new
    // paths.
    s.read = false;
    s.database = {};
    s.answers.clear();
}

// Counts open attempts since start; useDatabasePaths does not reset it.
std::size_t databaseOpens() {
    return opens.load();
}

}  // namespace quenwick::DriveKnowledge
