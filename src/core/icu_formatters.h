// ICU date formatters made once per thread for each locale and pattern. Making one loads the
// locale's resource bundles and, for a skeleton, runs the pattern generator: a card of trend
// plots asked for dozens of dates and paid that each time. Each call gets a copy of the made
// formatter in the time zone asked for (the default zone as it is at the call), because a
// formatter is not safe to share between threads and remembers its zone.
#pragma once

#include <unicode/datefmt.h>

#include <memory>
#include <string>

namespace quenwick::IcuFormatters {

// `timeZone` empty: ICU's default zone. Null when ICU has no formatter for the locale.
std::unique_ptr<icu::DateFormat> longDateShortTime(const std::string& locale,
                                                   const std::string& timeZone);
std::unique_ptr<icu::DateFormat> fromSkeleton(const std::u16string& skeleton,
                                              const std::string& locale,
                                              const std::string& timeZone);

}  // namespace quenwick::IcuFormatters
