// The program's command line: one table of options, the usage text built from it, and what a
// command line asks for. No I/O; main acts on the answer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::platform::CommandLine {

// What the command line asks for before anything else runs: help, the version, or neither (then
// the report options, the watcher or the window decide, in main).
enum class Mode { other, help, version };

struct Option {
    std::string_view flag;
    std::string_view argument;  // the value it takes ("FILE"), empty for none
    Mode mode;
    std::string_view help;
};

// Every option the program has, in the order --help lists them: one row each.
inline constexpr std::array options = {
    Option{"--report", "", Mode::other, "print the disk health report to standard output and exit"},
    Option{"--json", "", Mode::other, "with --report: the report as one JSON document"},
    Option{"--prometheus", "", Mode::other,
           "with --report: the report as Prometheus metrics (text format)"},
    Option{"--format", "NAME", Mode::other, "with --report: text, json or prometheus"},
    Option{"--output", "FILE", Mode::other,
           "with --report: replace FILE with the report instead of printing it"},
    Option{"--watch", "", Mode::other,
           "watch the disks in the background and notify when one needs attention"},
    Option{"--once", "", Mode::other, "with --watch: check once and exit"},
    Option{"--help", "", Mode::help, "show this help and exit"},
    Option{"--version", "", Mode::version, "show the version and exit"},
};

// --help or --version, whichever of them comes first among the arguments (argv[0] is the
// program); `other` when neither is there.
Mode modeOf(int argc, const char* const* argv);

// "Usage: quenwick [OPTION]..." and one line per option.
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
