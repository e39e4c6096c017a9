#include "core/text/l10n.h"

#include <langinfo.h>
#include <libintl.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/install_layout.h"

namespace quenwick::L10n {

namespace {
constexpr const char* kDomain = "quenwick";
constexpr std::array<std::string_view, 2> kShipped = {"en", "ja"};
std::once_flag initOnce;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The language part of a POSIX locale name: "ja_JP.UTF-8" -> "ja", "C.UTF-8" -> "c".
std::string languageOf(std::string_view name) {
    const auto end = name.find_first_of("_-.@");
    std::string language(name.substr(0, end));
    for (auto& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return language;
}

bool isShipped(const std::string& language) {
    for (auto shipped : kShipped) {
        if (language == shipped) return true;
    }
    return false;
}

// The message locale as setlocale(LC_MESSAGES, "") would pick it from the environment.
std::string messageLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = environment(name);
        if (!value.empty()) return value;
    }
    return {};
}

// ICU has formatting data for the language of the locale name ("xx_YY" and "klingon" have none).
bool icuKnowsLanguageOf(const std::string& name) {
    const icu::Locale wanted(name.c_str());
    if (wanted.isBogus() || *wanted.getLanguage() == '\0') return false;
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
        if (std::string_view(available[i].getLanguage()) == wanted.getLanguage()) return true;
    }
    return false;
}

bool isCatalogDir(const std::filesystem::path& dir, const std::string& language) {
    std::error_code ec;
    return std::filesystem::is_regular_file(
        dir / language / "LC_MESSAGES" / (std::string(kDomain) + ".mo"), ec);
}

// An installed binary finds its catalogs under <prefix>/share/locale, a build tree's programs in
// <build>/share/locale; an installed program never picks up a stale build tree.
std::optional<std::filesystem::path> catalogDir(const std::string& language) {
    const auto dir = InstallLayout::current().localeDir();
    if (dir && isCatalogDir(*dir, language)) return dir;
    return std::nullopt;
}

void bindCatalog() {
    const auto language = preferredLanguage();
    // gettext reads LANGUAGE on every lookup; pinning it makes the catalog follow our choice
    // and not whatever other languages the user listed that we do not ship.
    setenv("LANGUAGE", language.c_str(), 1);
    // glibc ignores LANGUAGE while the message locale is "C", and setlocale fails outright when
    // the user's locale is not installed. C.UTF-8 is always present on the systems we support
    // and lets LANGUAGE through, so the Japanese catalog is used even under LANG=C.
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (messages == nullptr || std::string_view(messages) == "C" ||
        std::string_view(messages) == "POSIX") {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    // The C library's own messages (strerror, and so every std::error_code text) come in the
    // character set of LC_CTYPE, which stays ASCII until it is set: glibc then transliterates a
    // Japanese error text into a row of "?". The environment's character type, else UTF-8 where
    // our texts are Japanese (their catalog is bound to UTF-8 below).
    const char* ctype = std::setlocale(LC_CTYPE, "");
    if (language == "ja" &&
        (ctype == nullptr || std::string_view(nl_langinfo(CODESET)) != "UTF-8")) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (auto dir = catalogDir(language)) bindtextdomain(kDomain, dir->c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
}
}  // namespace

void initialize() {
    std::call_once(initOnce, bindCatalog);
}

std::string preferredLanguage() {
    // LANGUAGE is a priority list that gettext consults before the message locale.
    const auto list = environment("LANGUAGE");
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto entry = rest.substr(0, colon);
        const auto language = languageOf(entry);
        if (isShipped(language)) return language;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    const auto language = languageOf(messageLocaleName());
    if (isShipped(language)) return language;
    return "en";
}

std::string currentLocale() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
        name = environment(variable);
        if (!name.empty()) break;
    }
    // ICU wants "de_DE", not "de_DE.UTF-8@euro"; the codeset and modifier mean nothing to it.
    name = name.substr(0, name.find_first_of(".@"));
    // C, POSIX or a name ICU has no data for is no choice of region: the dates and numbers then
    // follow the language the texts are in, so a Japanese sentence carries a Japanese date and
    // not "December 13, 2026 at 2:23 PM". (ICU would make C en_US_POSIX, which drops grouping.)
    if (name.empty() || name == "C" || name == "POSIX" || !icuKnowsLanguageOf(name)) {
        return preferredLanguage() == "ja" ? "ja_JP" : "en_US";
    }
    return name;
}

std::string text(const std::string& key) {
    // gettext keeps the catalog's header under the empty msgid; an empty key is no text.
    if (key.empty()) return {};
    initialize();
    // dgettext hands back its argument when no catalog holds the key.
    return dgettext(kDomain, key.c_str());
}

std::string text(const std::string& key, const std::vector<std::string>& args) {
    return substitute(text(key), args);
}

std::string plural(const std::string& key, std::uint64_t count,
                   const std::vector<std::string>& args) {
    if (key.empty()) return {};
    initialize();
    // ngettext takes an unsigned long; counts beyond it are "many" in every language anyway.
    const auto n = static_cast<unsigned long>(
        std::min<std::uint64_t>(count, std::numeric_limits<unsigned long>::max()));
    return substitute(dngettext(kDomain, key.c_str(), key.c_str(), n), args);
}

std::string substitute(std::string text, const std::vector<std::string>& args) {
    // Each search starts again at the beginning, so "%@" inside an argument is filled by the
    // next argument, as the lookup has always behaved.
    for (const auto& arg : args) {
        const auto pos = text.find("%@");
        if (pos == std::string::npos) continue;
        text.replace(pos, 2, arg);
    }
    return text;
}

}  // namespace quenwick::L10n
