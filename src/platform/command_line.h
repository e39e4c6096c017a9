// The program's command line: one table of options, the usage text built from it, and what a
// command line asks for. No I/O; main acts on the answer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::platform::CommandLine {

// What the program is asked to do.
enum class Mode { window, report, help, version };

struct Option {
    std::string_view flag;
    Mode mode;
    std::string_view help;
};

// Every option the program has, in the order --help lists them.
inline constexpr std::array options = {
    Option{"--report", Mode::report, "print the disk health report to standard output and exit"},
    Option{"--help", Mode::help, "show this help and exit"},
    Option{"--version", Mode::version, "show the version and exit"},
};

// The mode of the first argument (argv[0] is the program) that is one of the options; the
// window when there is none. Other arguments are left to the window's toolkit.
Mode modeOf(int argc, const char* const* argv);

// "Usage: quenwick [OPTION]" and one line per option.
std::string usage();

// "quenwick 0.1.0"
std::string versionLine();

// One environment variable, absent when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// Whether a window can be shown at all: an X11 or Wayland display is named, or the toolkit is
// told which platform to use (QT_QPA_PLATFORM, such as "offscreen"). Empty values count as unset.
bool hasDisplay(const Environment& environment);

// The one line said when there is no display.
std::string noDisplayMessage();

}  // namespace quenwick::platform::CommandLine
