/*
 * Answers questions about argv using the header's options table. modeOf looks only for the help
 * and version rows. refusal walks the arguments and names the first problem. usage lays the table
 * out as aligned, translated lines. Nothing here prints or exits: every answer is a string or a
 * Mode for the caller to act on.
 */
#include "platform/command_line.h"

#include <algorithm>

#include "core/base/build_info.h"
#include "core/text/l10n.h"

namespace quenwick::platform::CommandLine {

// The first match wins, so "--version --help" gives version. Values are not skipped, so "--output
// --help" also answers help.
Mode modeOf(int argc, const char* const* argv) {
    if (argv == nullptr) return Mode::other;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view arg = argv[i];
        for (const auto& option : options) {
            if (option.mode != Mode::other && arg == option.flag) return option.mode;
        }
    }
    return Mode::other;
}

std::string usage() {
    const auto shown = [](const Option& option) {
        std::string text(option.flag);
        if (!option.argument.empty()) text += " " + std::string(option.argument);
        return text;
    };
    // Pads every flag column to the widest entry. "--self-test short|extended|stop DISK" is 36
    // characters, so "--json" (6) gets 32 spaces and every help text starts at column 40.
    std::size_t width = 0;
    for (const auto& option : options) width = std::max(width, shown(option).size());
    std::string text = L10n::text("cli.usage") + "\n" + L10n::text("cli.lead") + "\n\n";
    for (const auto& option : options) {
        const std::string left = shown(option);
        text += "  " + left;
        text.append(width - left.size() + 2, ' ');
        text += L10n::text(std::string(option.help));
        text += '\n';
    }
    return text;
}

// Hidden flags match only exactly, so a hidden flag written with "=value" is looked up in the
// table like any other argument.
std::optional<std::string> refusal(int argc, const char* const* argv,
                                   std::initializer_list<std::string_view> hidden) {
    if (argv == nullptr) return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view arg = argv[i];
        if (std::find(hidden.begin(), hidden.end(), arg) != hidden.end()) continue;
        // "-platform xcb", "-session ID" (a session manager restoring the window): the toolkit's
        // single-dash options and their values are the window's to read.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
            // The toolkit's option takes the next argument only when that argument does not start
            // with '-'. A lone "-" is too short to count as such an option and is reported below
            // as an unexpected argument.
            if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-') ++i;
            continue;
        }
        const Option* known = nullptr;
        bool valueAttached = false;
        for (const auto& option : options) {
            // Flags with no value never take the "=" form: "--json=1" matches no row and is
            // refused as an unknown option.
            if (arg == option.flag) known = &option;
            // "--output=FILE": the value given in the same argument.
            if (!option.argument.empty() && arg.size() > option.flag.size() &&
                arg.starts_with(option.flag) && arg[option.flag.size()] == '=') {
                known = &option;
                valueAttached = true;
            }
        }
        if (known == nullptr) {
            return L10n::text(arg.size() > 1 && arg[0] == '-' ? "cli.error.unknownOption"
                                                              : "cli.error.unexpectedArgument",
                              {std::string(arg)});
        }
        if (known->argument.empty() || valueAttached) continue;
        // A following option is not taken for the value: `--output --json` is a forgotten file
        // name far more often than a file called "--json".
        if (i + 1 >= argc || argv[i + 1] == nullptr ||
            std::string_view(argv[i + 1]).starts_with("--")) {
            return L10n::text("cli.error.missingValue",
                              {std::string(known->flag), std::string(known->argument)});
        }
        // Skips the value just consumed so it is not checked as an argument itself.
        ++i;
    }
    return std::nullopt;
}

std::string helpHint() {
    return L10n::text("cli.hint.help");
}

std::string versionLine() {
    return std::string("quenwick ") + build::version + "\n";
}

bool hasDisplay(const Environment& environment) {
    // Returns at the first name that is set to a non-empty value.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const auto value = environment(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

std::string noDisplayMessage() {
    return "quenwick: " + L10n::text("cli.error.noDisplay") + "\n";
}

}  // namespace quenwick::platform::CommandLine
