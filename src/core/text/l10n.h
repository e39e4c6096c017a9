// Looks up user-visible texts by key and puts arguments in place of "%@".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenwick::L10n {

// The text for the key in the user's language; a key that no table holds comes back unchanged.
std::string text(const std::string& key);
// The looked-up text with each argument put in place of the next "%@".
std::string text(const std::string& key, const std::vector<std::string>& args);
// The text for a key whose wording follows a count ("1 hour", "2 hours"): the catalog's plural
// form for `count` (gettext's msgid_plural entries, the key standing for both forms), with the
// arguments put in place. A key that no table holds comes back unchanged, as with text().
std::string plural(const std::string& key, std::uint64_t count,
                   const std::vector<std::string>& args);
// Replaces, for each argument in order, the first remaining "%@"; surplus arguments are dropped.
std::string substitute(std::string text, const std::vector<std::string>& args);

}  // namespace quenwick::L10n

namespace quenwick::L10n {
// The ICU locale identifier of the user's formatting locale (LC_ALL, LC_NUMERIC/LC_TIME, LANG).
// When that names no region (C, POSIX, unset, or a language ICU does not know), the locale of
// preferredLanguage(): "ja_JP" for Japanese, else "en_US".
std::string currentLocale();
// The localization we ship that best matches the user's languages: "en" or "ja".
std::string preferredLanguage();
// Binds the catalog, makes gettext follow preferredLanguage() and sets the character type from
// the environment (UTF-8 when that is not UTF-8 and the texts are Japanese), so that the system's
// error texts arrive readable. Runs once per process (the first lookup runs it otherwise). A GUI
// toolkit that calls setlocale(LC_ALL, "") itself must be set up before this runs, or it may put
// the message locale back to "C".
void initialize();
}  // namespace quenwick::L10n
