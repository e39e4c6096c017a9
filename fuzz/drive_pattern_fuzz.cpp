// The drive database's patterns are tried by our own reader where it can, by regcomp where it
// cannot; the two must never disagree. Input: pattern NUL text. Also the text search over a
// database must answer as the search over its parsed entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/health/drive_database.h"
#include "core/health/drive_pattern.h"
#include "fuzz_support.h"

using namespace quenwick;
using quenwick::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = quenwick::fuzz::split(quenwick::fuzz::bytes(data, size), 2);
    const std::string& pattern = parts[0];
    const std::string& text = parts[1];
    // regcomp stops at a NUL; the reader never sees one in a pattern it takes.
    if (pattern.size() > 512 || pattern.find('\0') != std::string::npos) return 0;
    if (const auto direct = DrivePattern::matchesWholeDirect(pattern, text)) {
        check(*direct == DrivePattern::matchesWholeByRegcomp(pattern, text),
              "the reader answers as regcomp", pattern);
    }
    // The pair as a one-entry database: both searches agree.
    std::string escaped;
    for (const char c : pattern) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    const std::string entry = "{ \"\", \"" + escaped + "\", \"\", \"\", \"-v 9,minutes\" }";
    const auto db = DriveDatabase::parse(entry);
    check(DriveDatabase::presetsFor(db, text, "") == DriveDatabase::presetsInText(entry, text, ""),
          "the text search answers as the entry search", pattern);
    return 0;
}
