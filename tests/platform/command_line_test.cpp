/*
 * Checks CommandLine's argument handling without a real process: modeOf picks help, version or
 * other from argc and argv, refusal returns a message for an argument it rejects or nullopt, and
 * usage, versionLine, helpHint and noDisplayMessage build the texts shown to the user. hasDisplay
 * reads the environment through an injected lookup, so each case supplies only the variables it
 * sets. Every test runs a table of inputs against expected values.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/base/build_info.h"
#include "core/text/l10n.h"

namespace quenwick::platform {
namespace {

using CommandLine::Mode;

// The table expects exact flag matches only (--helpful stays other), toolkit options such as
// -platform and -style skipped together with their values, and the earlier of --help and --version
// deciding.
TEST(CommandLine, ModeOfTheArguments) {
    struct Case {
        std::vector<const char*> args;
        Mode mode;
    };
    const Case cases[] = {
        {{"quenwick"}, Mode::other},
        {{"quenwick", "--report"}, Mode::other},
        {{"quenwick", "--help"}, Mode::help},
        {{"quenwick", "--version"}, Mode::version},
        {{"quenwick", "--report", "--json", "--help"}, Mode::help},
        // Toolkit arguments are the window's; the first of --help and --version decides.
        {{"quenwick", "-platform", "xcb"}, Mode::other},
        {{"quenwick", "-style", "x", "--version", "--help"}, Mode::version},
        {{"quenwick", "--helpful"}, Mode::other},
        // The program's own path is no option.
        {{"--help"}, Mode::other},
    };
    for (const auto& c : cases) {
        // argc is the vector's size; on failure the last argument is printed to identify the row.
        EXPECT_EQ(CommandLine::modeOf(static_cast<int>(c.args.size()), c.args.data()), c.mode)
            << c.args.back();
    }
    // A zero argc with a null argv still gives a mode, other, rather than being read.
    EXPECT_EQ(CommandLine::modeOf(0, nullptr), Mode::other);
}

TEST(CommandLine, UsageListsEveryOptionOnItsOwnLine) {
    const std::string text = CommandLine::usage();
    // rfind from position 0 can only match at the very start, so the usage heading must open the
    // text.
    EXPECT_EQ(text.rfind("Usage: quenwick", 0), 0u) << text;
    for (const auto& option : CommandLine::options) {
        // Each option is expected as two spaces, the flag and a space, then its argument
        // placeholder and a space when it has one, e.g. "  --output FILE ".
        std::string line = std::string("  ") + std::string(option.flag) + " ";
        if (!option.argument.empty()) line += std::string(option.argument) + " ";
        const auto at = text.find(line);
        ASSERT_NE(at, std::string::npos) << option.flag;
        // The help text is searched only between the option's start and the next newline, so it
        // must sit on the option's own line, and it is compared in its localized form rather than
        // as the key in option.help.
        const auto end = text.find('\n', at);
        EXPECT_NE(text.substr(at, end - at).find(L10n::text(std::string(option.help))),
                  std::string::npos)
            << option.flag;
    }
    // The version line is the program name, the build version and exactly one trailing newline.
    EXPECT_EQ(CommandLine::versionLine(), std::string("quenwick ") + build::version + "\n");
}

// Values are accepted either as the next argument or after "=", and an argument starting with "--"
// right after --output is not taken as its value; each refusal names the offending argument and
// ends with a period.
TEST(CommandLine, RefusesWhatIsNoOptionAndOptionsWithoutTheirValue) {
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {{"quenwick"}, std::nullopt},
        {{"quenwick", "--report", "--json", "--output", "x.json"}, std::nullopt},
        {{"quenwick", "--report", "--format=json", "--output=x.json"}, std::nullopt},
        {{"quenwick", "--report", "--format", "prometheus"}, std::nullopt},
        {{"quenwick", "--watch", "--once"}, std::nullopt},
        // The toolkit's own options and their values are the window's.
        {{"quenwick", "-platform", "xcb", "-reverse"}, std::nullopt},
        {{"quenwick", "-session", "1234abcd"}, std::nullopt},
        {{"quenwick", "--bogus"}, "unknown option --bogus."},
        {{"quenwick", "--report", "--jsn"}, "unknown option --jsn."},
        {{"quenwick", "--helpful"}, "unknown option --helpful."},
        {{"quenwick", "--output"}, "--output needs a value (FILE)."},
        {{"quenwick", "--report", "--output", "--json"}, "--output needs a value (FILE)."},
        {{"quenwick", "--report", "--format"}, "--format needs a value (NAME)."},
        {{"quenwick", "report"}, "unexpected argument report."},
        {{"quenwick", "-"}, "unexpected argument -."},
        // Hidden flags pass only where the caller names them.
        {{"quenwick", "--watch", "--check-child"}, "unknown option --check-child."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLine::refusal(static_cast<int>(c.args.size()), c.args.data()), c.refusal)
            << c.args.back();
    }
    const char* child[] = {"quenwick", "--watch", "--check-child"};
    // The same argv passes once the hidden flag is listed as allowed by the caller.
    EXPECT_EQ(CommandLine::refusal(3, child, {"--check-child"}), std::nullopt);
    EXPECT_EQ(CommandLine::refusal(0, nullptr), std::nullopt);
    EXPECT_NE(CommandLine::helpHint().find("quenwick --help"), std::string::npos);
}

// Any one of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM with a non-empty value counts; empty
// values and unrelated variables such as TERM do not.
TEST(CommandLine, ADisplayIsNamedByAnyOfItsVariables) {
    struct Case {
        std::map<std::string, std::string> set;
        bool display;
    };
    const Case cases[] = {
        {{}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
        {{{"TERM", "xterm"}, {"SSH_CONNECTION", "1 2 3 4"}}, false},
    };
    for (const auto& c : cases) {
        // Unset names give nullopt while set ones give their string, even an empty one, so unset
        // and empty are separate inputs.
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.set.find(name);
            return it == c.set.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(CommandLine::hasDisplay(lookup), c.display) << c.set.size();
    }
    const std::string message = CommandLine::noDisplayMessage();
    EXPECT_NE(message.find("quenwick --report"), std::string::npos);
    // The first newline must be the last character, so the message is a single line ending in a
    // line break.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line";
}

}  // namespace
}  // namespace quenwick::platform
