// smartmontools' drive database (drivedb.h), read as data at run time: a C array of entries
// { family, model regex, firmware regex, warning, presets }, each field one or more adjacent
// string literals. The parser is strict and bounded: it understands exactly that syntax and
// comments, never evaluates anything, and an entry it cannot take is skipped and counted, not
// guessed at. Pure, apart from the regular expressions compiled when a model is looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::DriveDatabase {

// Limits that keep a damaged or hostile file from costing more than a real one: the database
// smartmontools 7.3 ships is 234 KB with about 740 entries. maxEntries counts every entry read,
// taken or not.
inline constexpr std::size_t maxFileBytes = 8 * 1024 * 1024;
inline constexpr std::size_t maxEntries = 20000;
inline constexpr std::size_t maxFieldBytes = 16 * 1024;
inline constexpr std::size_t maxPresetsPerEntry = 128;

// One `-v ID,FORMAT[,NAME[,HDD|SSD]]` preset.
struct Preset {
    std::uint8_t id = 0;
    std::string format;  // as written: "minutes", "raw16(raw16)", "10xCelsius", "raw48:54"
    std::string name;    // may be empty
    bool operator==(const Preset&) const = default;
};

struct Entry {
    std::string family;
    std::string model;     // POSIX extended regex that must match the whole model
    std::string firmware;  // the same for the firmware; empty matches any firmware
    std::vector<Preset> presets;
    bool operator==(const Entry&) const = default;
};

struct Database {
    std::vector<Entry>
        entries;              // drive entries in file order; version, default and USB ones left out
    std::size_t skipped = 0;  // entries whose syntax or presets could not be taken
    bool truncated = false;   // the file was larger than maxFileBytes or held too many entries
};

Database parse(std::string_view text);

// The presets of the first entry whose model and firmware patterns match, as smartctl searches
// the table; absent when none does. A pattern that does not compile matches nothing.
std::optional<std::vector<Preset>> presetsFor(const Database& db, std::string_view model,
                                              std::string_view firmware);

// The same answer as presetsFor(parse(text), model, firmware), searched straight over the
// file's text without keeping its entries: a run asks for the few models of its SATA disks,
// and building all of the entries to answer them cost more than the search.
std::optional<std::vector<Preset>> presetsInText(std::string_view text, std::string_view model,
                                                 std::string_view firmware);

}  // namespace quenwick::DriveDatabase
