#include <chrono>
#include <cstdio>

#include "core/history/history_file.h"

namespace quenwick {

namespace {
using namespace std::chrono;

// Reads exactly `count` decimal digits; no sign, no spaces.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
}  // namespace

std::string formatHistoryDate(Instant date) {
    const auto second = floor<seconds>(date);
    const auto day = floor<days>(second);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{second - day};
    const int year = static_cast<int>(ymd.year());
    const int fields[] = {
        static_cast<int>(static_cast<unsigned>(ymd.month())),
        static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
    if (year < 0 || year > 9999) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, fields[0],
                      fields[1], fields[2], fields[3], fields[4]);
        return text;
    }
    // Every save writes one date per entry, thousands of them: digits by hand rather than
    // through snprintf, which took a quarter of the save.
    std::string text = "0000-00-00T00:00:00Z";
    for (int i = 3, y = year; i >= 0; --i, y /= 10) text[i] = static_cast<char>('0' + y % 10);
    constexpr std::size_t at[] = {5, 8, 11, 14, 17};
    for (std::size_t i = 0; i < 5; ++i) {
        text[at[i]] = static_cast<char>('0' + fields[i] / 10);
        text[at[i] + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    return text;
}

std::optional<Instant> parseHistoryDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                             day{static_cast<unsigned>(*d)}};
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const sys_seconds at = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s};
    // Instant counts nanoseconds in 64 bits (about the years 1678 to 2262); a date outside that
    // would overflow, so it is refused rather than wrapped.
    constexpr auto lowest = ceil<seconds>(Instant::duration::min());
    constexpr auto highest = floor<seconds>(Instant::duration::max());
    if (at.time_since_epoch() < lowest || at.time_since_epoch() > highest) return std::nullopt;
    return Instant{at.time_since_epoch()};
}

}  // namespace quenwick
