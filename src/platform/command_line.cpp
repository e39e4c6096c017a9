#include "platform/command_line.h"

#include <algorithm>

#include "core/build_info.h"

namespace quenwick::platform::CommandLine {

Mode modeOf(int argc, const char* const* argv) {
    if (argv == nullptr) return Mode::window;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view arg = argv[i];
        for (const auto& option : options) {
            if (arg == option.flag) return option.mode;
        }
    }
    return Mode::window;
}

std::string usage() {
    std::size_t width = 0;
    for (const auto& option : options) width = std::max(width, option.flag.size());
    std::string text =
        "Usage: quenwick [OPTION]\n"
        "Shows how the computer's disks are doing; without an option, in a window.\n"
        "\n";
    for (const auto& option : options) {
        text += "  ";
        text += option.flag;
        text.append(width - option.flag.size() + 2, ' ');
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
