/*
 * Keeps one ICU date formatter per key and one number formatter per locale and fraction limit in
 * thread-local maps, so each thread builds each of them only once. Date lookups go through
 * madeFor, which makes a formatter on the first request and stores even a null result. copyInZone
 * then clones the stored formatter and gives the clone its own time zone, so the stored one is
 * never handed out or changed. Number formatters are returned by reference into their map.
 */
#include "core/text/icu_formatters.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <utility>

namespace quenwick::IcuFormatters {

namespace {

using Made = std::map<std::string, std::unique_ptr<icu::DateFormat>>;

// Null in gives null out, so a key whose making failed stays null for every later call. An empty
// zone name takes the default zone as it is at this call, not as it was when the formatter was
// first made.
std::unique_ptr<icu::DateFormat> copyInZone(const icu::DateFormat* made,
                                            const std::string& timeZone) {
    if (made == nullptr) return nullptr;
    std::unique_ptr<icu::DateFormat> copy(made->clone());
    if (!copy) return nullptr;
    copy->adoptTimeZone(
        timeZone.empty() ? icu::TimeZone::createDefault()
                         : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return copy;
}

// The formatter made for `key`, making it with `make` the first time (a failure is remembered
// too, as null).
template <typename Make>
const icu::DateFormat* madeFor(const std::string& key, Make make) {
    // Per thread: no two threads ever touch the same stored formatter, and no lock is taken. The
    // key carries the kind and the locale, for example "long-short|ja_JP".
    thread_local Made made;
    auto it = made.find(key);
    // emplace stores make()'s result even when it is null, so a locale ICU cannot serve is not
    // tried again.
    if (it == made.end()) it = made.emplace(key, make()).first;
    return it->second.get();
}

}  // namespace

std::unique_ptr<icu::DateFormat> longDateShortTime(const std::string& locale,
                                                   const std::string& timeZone) {
    const auto* made = madeFor("long-short|" + locale, [&] {
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale(locale.c_str())));
    });
    return copyInZone(made, timeZone);
}

std::unique_ptr<icu::DateFormat> fromSkeleton(const std::u16string& skeleton,
                                              const std::string& locale,
                                              const std::string& timeZone) {
    std::string key = "skeleton|" + locale + "|";
    // The map key is narrow text: each UTF-16 unit below 0x80 is kept and any other becomes '?'.
    // For skeleton u"yMMMd" and locale "en_US" the key is "skeleton|en_US|yMMMd".
    for (char16_t c : skeleton) key += static_cast<char>(c < 0x80 ? c : '?');
    const auto* made = madeFor(key, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createInstanceForSkeleton(
            icu::UnicodeString(skeleton.data(), static_cast<int32_t>(skeleton.size())),
            icu::Locale(locale.c_str()), status));
        // A failed status drops whatever ICU returned, so the null remembered for this key stands
        // for the failure.
        if (U_FAILURE(status)) f.reset();
        return f;
    });
    return copyInZone(made, timeZone);
}

const icu::number::LocalizedNumberFormatter& decimal(const std::string& locale, int maxFraction) {
    // Keyed by the pair (locale, maxFraction). The reference returned below stays valid after
    // later inserts, because std::map nodes never move.
    thread_local std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter> made;
    auto it = made.find({locale, maxFraction});
    if (it == made.end()) {
        it = made.emplace(std::pair(locale, maxFraction),
                          icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str()))
                              .precision(icu::number::Precision::maxFraction(maxFraction))
                              .roundingMode(UNUM_ROUND_HALFEVEN)
                              .sign(UNUM_SIGN_NEGATIVE))
                 .first;
    }
    return it->second;
}

}  // namespace quenwick::IcuFormatters
