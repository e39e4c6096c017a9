// Numbers, byte counts, durations and dates in the user's locale, through ICU.
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "core/present/presentation.h"
#include "core/text/icu_formatters.h"
#include "core/text/l10n.h"

namespace quenwick::Presentation {

namespace {

std::string plain(double value, const char* format) {
    std::array<char, 512> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return buffer.data();
}

// The value formatted with at most `maxFraction` fraction digits, rounded half to even, with the
// locale's digits and grouping; absent when ICU produces nothing.
std::optional<std::string> decimal(double value, int maxFraction, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::LocalizedNumberFormatter& formatter =
        IcuFormatters::decimal(locale, maxFraction);
    // From 2^53 on every double is a whole number, and ICU would print its shortest round-trip
    // form: 2^64 would read 18,446,744,073,709,552,000. A counter shows its exact digits.
    const bool huge = std::isfinite(value) && std::fabs(value) >= 9007199254740992.0;
    const auto formatted = huge ? formatter.formatDecimal(plain(value, "%.0f").c_str(), status)
                                : formatter.formatDouble(value, status);
    const auto text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string number(double value, const std::string& locale) {
    if (auto text = decimal(value, 0, locale)) return *text;
    // Digits truncated toward zero, no grouping: still readable when ICU has no answer.
    // Adding zero turns a negative zero positive, so the fallback never prints "-0" either.
    return plain(std::trunc(value) + 0.0, "%.0f");
}

std::uint64_t shownCount(double value) {
    if (std::isnan(value)) return 0;
    // nearbyint rounds half to even in the default rounding mode, as `number` does.
    const double whole = std::fabs(std::nearbyint(value));
    if (whole >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(whole);
}

std::string bytes(double value, const std::string& locale) {
    static constexpr std::array<const char*, 7> units = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    // The unit is chosen before rounding, so 999,999 bytes read "1,000 KB", never "1 MB".
    while (value >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    const int maxFraction = value < 10 ? 1 : 0;
    auto text = decimal(value, maxFraction, locale);
    if (!text) text = plain(value, maxFraction == 1 ? "%.1f" : "%.0f");
    return *text + " " + units[unit];
}

std::string duration(double minutes, const std::string& locale) {
    if (minutes < 120) return L10n::text("duration.minutes", {number(minutes, locale)});
    // Whole hours, halves away from zero: 150 minutes are 3 hours, 149 are 2.
    const double hours = std::round(minutes / 60);
    return L10n::plural("duration.hours", shownCount(hours), {number(hours, locale)});
}

std::string dateTime(Instant when, const std::string& locale, const std::string& timeZone) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    if (const auto formatter = IcuFormatters::longDateShortTime(locale, timeZone)) {
        icu::UnicodeString text;
        formatter->format(static_cast<UDate>(millis), text);
        if (!text.isEmpty()) {
            std::string out;
            text.toUTF8String(out);
            return out;
        }
    }
    // ISO-like local time: unambiguous in every language.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    std::array<char, 64> buffer{};
    if (localtime_r(&seconds, &parts) == nullptr) return {};
    std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M", &parts);
    return buffer.data();
}

}  // namespace quenwick::Presentation
