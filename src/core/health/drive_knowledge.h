// What the raw values of the attributes Quenwick shows or judges mean for a given drive model,
// where makers depart from the common reading: attribute 9 in minutes or seconds, a temperature
// in tenths of a degree, a count kept in the low 16 bits with other data above, or a raw value
// that is no count at all. Two sources, ours first: the table below, written from named facts,
// and smartmontools' drive database when the system has it. Where neither knows the model, the
// generic rules of AtaValues hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/health/drive_database.h"

namespace quenwick::DriveKnowledge {

enum class PowerOnUnit {
    hours,
    minutes,
    halfMinutes,
    seconds,
    hoursWithMilliseconds,  // hours in the low 32 bits, milliseconds packed above
    unknown,
};

enum class Temperature { celsius, tenthsCelsius, unknown };

enum class Count {
    low32,    // the common reading: a count in the low bits, nothing else above
    low16,    // a count in the low 16 bits, other data above it
    unknown,  // not a count for this model
};

// Each field absent where the source says nothing about that attribute.
struct Knowledge {
    std::optional<PowerOnUnit> powerOn = std::nullopt;             // 9
    std::optional<Temperature> temperature = std::nullopt;         // 194
    std::optional<Temperature> airflowTemperature = std::nullopt;  // 190
    std::optional<Count> reallocated = std::nullopt;               // 5
    std::optional<Count> reportedUncorrectable = std::nullopt;     // 187
    std::optional<Count> pending = std::nullopt;                   // 197
    std::optional<Count> offlineUncorrectable = std::nullopt;      // 198
    bool operator==(const Knowledge&) const = default;
};

// One row of our own table. Patterns are POSIX extended regular expressions matched against
// the whole model and firmware; an empty firmware pattern matches any firmware.
struct Row {
    const char* model;
    const char* firmware;
    Knowledge knowledge;
    const char* source;
};

std::span<const Row> table();

// The first row of our table that matches, else nothing.
Knowledge fromTable(std::string_view model, std::string_view firmware);
// What a drive database entry's presets say about the attributes above.
Knowledge fromPresets(const std::vector<DriveDatabase::Preset>& presets);
// Every field `ours` sets, and the rest from `database`.
Knowledge merged(const Knowledge& ours, const Knowledge& database);

// Our table over the system's drive database. The database is read at the first call that
// needs it, once per process, and each model's answer is kept; safe from any thread.
Knowledge forDrive(std::string_view model, std::string_view firmware);

// The places the system's drive database is looked for, first found wins:
// update-smart-drivedb's copy, then the one smartmontools ships.
std::vector<std::string> defaultDatabasePaths();
// Replaces the paths (tests; an empty list reads no database) and forgets what was read.
void useDatabasePaths(std::vector<std::string> paths);
// How many times the database file has been opened in this process.
std::size_t databaseOpens();

}  // namespace quenwick::DriveKnowledge
