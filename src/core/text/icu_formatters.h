// ICU formatters made once per thread for each locale and pattern. Making one loads the
// locale's resource bundles and, for a date skeleton, runs the pattern generator: a window of
// cards asked for dozens of dates and hundreds of numbers and paid that each time. A date
// formatter is handed out as a copy in the time zone asked for (the default zone as it is at the
// call), because it remembers its zone.
#pragma once

#include <unicode/datefmt.h>
#include <unicode/numberformatter.h>

#include <memory>
#include <string>

namespace quenwick::IcuFormatters {

// `timeZone` empty: ICU's default zone. Null when ICU has no formatter for the locale.
std::unique_ptr<icu::DateFormat> longDateShortTime(const std::string& locale,
                                                   const std::string& timeZone);
std::unique_ptr<icu::DateFormat> fromSkeleton(const std::u16string& skeleton,
                                              const std::string& locale,
                                              const std::string& timeZone);
// Numbers with at most `maxFraction` fraction digits, rounded half to even, and the sign of a
// negative value that rounds to zero dropped (-0.4 would read "-0", and 273 K "-0 °C").
const icu::number::LocalizedNumberFormatter& decimal(const std::string& locale, int maxFraction);

}  // namespace quenwick::IcuFormatters
