#include "core/l10n.h"

#include <libintl.h>

namespace quenwick::L10n {

namespace {
constexpr const char* kDomain = "quenwick";
}

std::string text(const std::string& key) {
    // dgettext hands back its argument when no catalog holds the key.
    return dgettext(kDomain, key.c_str());
}

std::string text(const std::string& key, const std::vector<std::string>& args) {
    return substitute(text(key), args);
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
