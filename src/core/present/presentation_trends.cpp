// The history's series in words: plot titles, values, dates, descriptions and the endurance
// forecast.
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "core/history/trends.h"
#include "core/present/presentation.h"
#include "core/text/icu_formatters.h"
#include "core/text/l10n.h"

namespace quenwick::Presentation {

// For example, series key "wear" looks up "metric.wear", the same key the wear tile uses for its
// title.
std::string trendTitle(const TrendSeries& series) {
    // The metric tile's own title, so a plot and its tile never disagree.
    const std::string key = "metric." + series.key;
    return L10n::text(key);
}

// Count, and any unit the switch does not list, falls through to a plain locale number with no
// suffix.
std::string trendValue(const TrendSeries& series, double value, const std::string& locale) {
    switch (series.unit) {
        case TrendSeries::Unit::percent:
            return number(value, locale) + "%";
        case TrendSeries::Unit::bytes:
            return bytes(value, locale);
        case TrendSeries::Unit::count:
            break;
    }
    return number(value, locale);
}

namespace {

// ICU picks the field order for the locale from the skeleton. If there is no formatter or the text
// comes out empty, the date-time fallback is used instead. When that fallback holds no space, find
// gives npos and substr returns the whole string.
std::string dateFromSkeleton(const std::u16string& skeleton, Instant when,
                             const std::string& locale, const std::string& timeZone) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    if (const auto formatter = IcuFormatters::fromSkeleton(skeleton, locale, timeZone)) {
        icu::UnicodeString text;
        formatter->format(static_cast<UDate>(millis), text);
        std::string out;
        text.toUTF8String(out);
        if (!out.empty()) return out;
    }
    // The date part of the long form's fallback.
    const std::string full = dateTime(when, locale, timeZone);
    return full.substr(0, full.find(' '));
}

}  // namespace

// The skeleton spells the month in full; compactDate below uses the abbreviated month instead.
std::string shortDate(Instant when, const std::string& locale, bool withYear,
                      const std::string& timeZone) {
    return dateFromSkeleton(withYear ? u"yMMMMd" : u"MMMMd", when, locale, timeZone);
}

std::string compactDate(Instant when, const std::string& locale, bool withYear,
                        const std::string& timeZone) {
    return dateFromSkeleton(withYear ? u"yMMMd" : u"MMMd", when, locale, timeZone);
}

// Only the first and last points are compared; the points between them never affect the wording.
// An empty series gives an empty string. Values must be exactly equal to read as unchanged, and
// otherwise the first and last values are both shown.
std::string trendDescription(const TrendSeries& series, const std::string& locale,
                             const std::string& timeZone) {
    if (series.points.empty()) return {};
    const TrendPoint& first = series.points.front();
    const TrendPoint& last = series.points.back();
    // The year is named when the span crosses one, or the dates could be read as this year's.
    const auto year = [&](const TrendPoint& p) {
        // The year comes from whole days since the epoch, not from `timeZone`.
        return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(p.date)}.year();
    };
    const bool withYear = year(first) != year(last);
    const std::string from = shortDate(first.date, locale, withYear, timeZone);
    const std::string to = shortDate(last.date, locale, withYear, timeZone);
    if (last.value == first.value) {
        return L10n::text("trend.same",
                          {trendTitle(series), trendValue(series, last.value, locale), from, to});
    }
    return L10n::text(last.value > first.value ? "trend.rose" : "trend.fell",
                      {trendTitle(series), trendValue(series, first.value, locale),
                       trendValue(series, last.value, locale), from, to});
}

// Thresholds are checked in order, with months and years rounded before they are compared. For
// example, 45 days reads 6 weeks, and 700 days reads 23 months (700 / 30.4375 ≈ 23.0). 730 days
// rounds to 24 months, so it reads 2 years instead. 7,500 days rounds to 21 years, which is past
// 20, so it reads "beyond 20". Any value under 14, negatives included, reads soon.
std::string enduranceForecast(double days, const std::string& locale) {
    constexpr double daysPerYear = 365.25, daysPerMonth = daysPerYear / 12;
    constexpr double furthest = 20;  // years; beyond this a pace says little
    std::string when;
    if (days < 14) {
        when = L10n::text("forecast.soon");
    } else if (days < 60) {
        when = L10n::text("forecast.weeks", {number(std::round(days / 7), locale)});
    } else if (std::round(days / daysPerMonth) < 24) {
        when = L10n::text("forecast.months", {number(std::round(days / daysPerMonth), locale)});
    } else if (std::round(days / daysPerYear) <= furthest) {
        when = L10n::text("forecast.years", {number(std::round(days / daysPerYear), locale)});
    } else {
        when = L10n::text("forecast.beyond", {number(furthest, locale)});
    }
    return L10n::text("forecast.endurance", {when});
}

// Absent when the history has no "wear" series or Trends finds no date at which wear would be
// full.
std::optional<std::string> enduranceForecast(const std::vector<TrendSeries>& trends,
                                             const std::string& locale) {
    const TrendSeries* wear = Trends::find(trends, "wear");
    if (wear == nullptr) return std::nullopt;
    const auto days = Trends::daysUntilFullWear(*wear);
    if (!days) return std::nullopt;
    return enduranceForecast(*days, locale);
}

}  // namespace quenwick::Presentation
