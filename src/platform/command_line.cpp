#include "platform/command_line.h"

#include <algorithm>

#include "core/base/build_info.h"

namespace quenwick::platform::CommandLine {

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
    std::size_t width = 0;
    for (const auto& option : options) width = std::max(width, shown(option).size());
    std::string text =
        "Usage: quenwick [OPTION]...\n"
        "Shows how the computer's disks are doing; without an option, in a window.\n"
        "\n";
    for (const auto& option : options) {
        const std::string left = shown(option);
        text += "  " + left;
        text.append(width - left.size() + 2, ' ');
        text += option.help;
        text += '\n';
    }
    return text;
}

std::string versionLine() {
    return std::string("quenwick ") + build::version + "\n";
}

bool hasDisplay(const Environment& environment) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const auto value = environment(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

std::string noDisplayMessage() {
    return "quenwick: there is no display to open a window on (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set); `quenwick --report` prints the report instead.\n";
}

}  // namespace quenwick::platform::CommandLine
