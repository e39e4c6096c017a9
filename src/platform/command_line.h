// The program's command line: one table of options, the usage text built from it, and what a
// command line asks for. No I/O; main acts on the answer.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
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
    std::string_view help;  // the catalog key of its line in --help
};

// Every option the program has, in the order --help lists them: one row each.
inline constexpr std::array options = {
    Option{"--report", "", Mode::other, "cli.option.report"},
    Option{"--json", "", Mode::other, "cli.option.json"},
    Option{"--prometheus", "", Mode::other, "cli.option.prometheus"},
    Option{"--format", "NAME", Mode::other, "cli.option.format"},
    Option{"--output", "FILE", Mode::other, "cli.option.output"},
    Option{"--watch", "", Mode::other, "cli.option.watch"},
    Option{"--once", "", Mode::other, "cli.option.once"},
    Option{"--self-test", "short|extended|stop DISK", Mode::other, "cli.option.selfTest"},
    Option{"--help", "", Mode::help, "cli.option.help"},
    Option{"--version", "", Mode::version, "cli.option.version"},
};

// --help or --version, whichever of them comes first among the arguments (argv[0] is the
// program); `other` when neither is there.
Mode modeOf(int argc, const char* const* argv);

// "Usage: quenwick [OPTION]..." and one line per option, in the user's language.
std::string usage();

// Why the arguments cannot be taken, in the user's language: the first one that is no option of
// ours ("unknown option --bogus"), or an option that lacks its value. Single-dash arguments
// ("-platform xcb", "-session ID") and a value after them are the toolkit's and pass. `hidden`
// names flags that are taken without being listed in --help (the watcher's own child process).
// Absent when every argument is known; what goes with what is the report's and the watcher's to
// say.
std::optional<std::string> refusal(int argc, const char* const* argv,
                                   std::initializer_list<std::string_view> hidden = {});

// The line after a refusal: where to find the options.
std::string helpHint();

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
