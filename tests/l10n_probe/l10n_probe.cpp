// Prints what the localisation settles on in a fresh process: the chosen language, the
// formatting locale, then the text of each key given on the command line, one per line; an
// argument "errno:N" prints the system's text for that error number instead.
// gettext and the one-time set-up keep process-wide state, so each environment needs its own
// process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/text/l10n.h"

int main(int argc, char** argv) {
    quenwick::L10n::initialize();
    std::printf("%s\n%s\n", quenwick::L10n::preferredLanguage().c_str(),
                quenwick::L10n::currentLocale().c_str());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("errno:"))
            std::printf("%s\n", std::strerror(std::atoi(argv[i] + 6)));
        else
            std::printf("%s\n", quenwick::L10n::text(argv[i]).c_str());
    }
    return 0;
}
