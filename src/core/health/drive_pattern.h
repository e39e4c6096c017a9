// Whole-text matching of the drive database's model and firmware patterns (POSIX extended
// regular expressions) without handing each to the C library's regcomp. Compiling a pattern with
// regcomp builds an automaton for it: a lookup of a model the database does not know compiled
// over a hundred patterns and cost more than the rest of the report's start. The patterns the
// database writes use a small part of the syntax (literals, '.', bracket expressions, groups,
// alternatives, the four kinds of repetition), which is read here and tried directly against the
// text. Whatever lies outside that part, and every text that is not printable ASCII, is left to
// regcomp, so that the answer stays the one regcomp gives.
#pragma once

#include <optional>
#include <string_view>

namespace quenwick::DrivePattern {

// Does `pattern` match all of `text`? Absent when the pattern or the text lies outside what
// this matcher reads (the caller then asks regcomp), or when the search would take too long.
// A pattern regcomp could not be trusted with (repetitions stacked past a bound, or repeating
// what may match nothing) matches nothing here and in the functions below, as a pattern that
// does not compile.
std::optional<bool> matchesWholeDirect(std::string_view pattern, std::string_view text);

// Does `pattern` match all of `text`, as regcomp and regexec read "^(pattern)$"? A pattern that
// does not compile matches nothing. Direct where it can be, through regcomp otherwise.
bool matchesWhole(std::string_view pattern, std::string_view text);

// The same question, always through regcomp (tests compare the two).
bool matchesWholeByRegcomp(std::string_view pattern, std::string_view text);

}  // namespace quenwick::DrivePattern
