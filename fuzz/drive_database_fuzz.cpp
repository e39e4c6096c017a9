// smartmontools' drive database is read at run time from a file the package manager or
// update-smart-drivedb writes; a damaged or truncated file must cost a skipped entry, never a
// crash. The model patterns are handed to the C library's regcomp only on lookup, which this
// target leaves out: it fuzzes our parser and the reading of presets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/health/drive_database.h"
#include "core/health/drive_knowledge.h"
#include "fuzz_support.h"

using namespace quenwick;
using quenwick::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quenwick::fuzz::bytes(data, size);
    const auto db = DriveDatabase::parse(input);
    check(db.entries.size() <= DriveDatabase::maxEntries, "the entry bound holds");
    // An entry takes at least the braces and five quoted fields: 12 bytes.
    check(db.entries.size() * 12 <= input.size(), "no entry is made from nothing");
    for (const auto& e : db.entries) {
        check(!e.model.empty() && e.model != "-", "an entry has a drive model pattern", e.model);
        check(e.model.size() <= DriveDatabase::maxFieldBytes, "a field stays within its bound");
        check(e.presets.size() <= DriveDatabase::maxPresetsPerEntry, "presets stay within bound");
        for (const auto& p : e.presets) {
            check(p.id != 0 && !p.format.empty(), "a preset has an id and a format", p.format);
            check(p.format.find(' ') == std::string::npos, "a format is one word", p.format);
        }
        (void)DriveKnowledge::fromPresets(e.presets);
    }
    return 0;
}
