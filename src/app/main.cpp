// The program's entry: the text report when asked for, the watcher or the window otherwise.
//
// The window and Qt live in a module that is loaded only when a window is wanted. Linking Qt into
// the program itself made `quenwick --report` map some 80 libraries and spend most of its time in
// the dynamic loader: seven times slower than lsblk and three times its memory, for a mode that
// never draws anything. The background watcher is a module for the same reason: GLib's and
// GIO's start-up alone took 4 ms of a 17 ms report.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/icu_data.h"
#include "core/base/build_info.h"
#include "core/base/install_layout.h"
#include "core/output/report_options.h"
#include "core/text/l10n.h"
#include "platform/command_line.h"
#include "platform/module_entry.h"
#include "platform/report_mode.h"
#include "platform/self_test_mode.h"
#include "watch/watch_main.h"

namespace {

namespace fs = std::filesystem;

// Loads the module and runs its entry; a missing or damaged module is named on stderr.
int runModule(const std::optional<fs::path>& module, const char* name, const char* entry, int argc,
              char** argv) {
    std::error_code ec;
    if (!module || !fs::exists(*module, ec)) {
        std::fprintf(stderr, "quenwick: %s\n",
                     quenwick::L10n::text("cli.error.noModule", {name}).c_str());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto run = reinterpret_cast<Entry>(quenwick::platform::moduleEntry(*module, name, entry));
    if (run == nullptr) return 1;
    return run(argc, argv);
}

bool hasArgument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == wanted) return true;
    return false;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    namespace CommandLine = quenwick::platform::CommandLine;
    // Decided before anything else: none of these may need a display, and none loads Qt.
    switch (CommandLine::modeOf(argc, argv)) {
        case CommandLine::Mode::help:
            std::fputs(CommandLine::usage().c_str(), stdout);
            return 0;
        case CommandLine::Mode::version:
            std::fputs(CommandLine::versionLine().c_str(), stdout);
            return 0;
        case CommandLine::Mode::other:
            break;
    }
    // A mistyped option is said and refused, never taken for a request to open the window.
    const auto refuse = [](const std::string& message) {
        std::fprintf(stderr, "quenwick: %s\n%s\n", message.c_str(),
                     CommandLine::helpHint().c_str());
        return 2;
    };
    // Its own command line, exactly: the flag, an action and one disk.
    if (hasArgument(argc, argv, quenwick::platform::SelfTestMode::flag)) {
        quenwick::IcuData::useSharedData();
        quenwick::L10n::initialize();
        return quenwick::platform::SelfTestMode::run(argc, argv);
    }
    const bool watching = hasArgument(argc, argv, quenwick::Watch::watchFlag);
    if (const auto refusal =
            watching ? CommandLine::refusal(argc, argv, {quenwick::Watch::checkChildFlag})
                     : CommandLine::refusal(argc, argv)) {
        return refuse(*refusal);
    }
    if (!watching && hasArgument(argc, argv, quenwick::Watch::onceFlag))
        return refuse(quenwick::L10n::text("cli.error.onlyWithWatch", {quenwick::Watch::onceFlag}));
    const auto arguments = quenwick::ReportOptionsParser::parse(argc, argv);
    if (arguments.error) return refuse(*arguments.error);
    if (arguments.report) {
        // Before any system error text is asked for: the character type decides its language.
        quenwick::IcuData::useSharedData();
        quenwick::L10n::initialize();
        return quenwick::platform::runReportMode(arguments.options);
    }
    // The background watcher lives as long as the session: no window, no Qt.
    if (watching) {
        return runModule(quenwick::InstallLayout::current().watchModule(),
                         quenwick::build::watchModuleName, "quenwick_watch_main", argc, argv);
    }
    // Qt aborts with a core dump when it finds no platform to draw on (over SSH, on a console).
    if (!CommandLine::hasDisplay(environment)) {
        std::fputs(CommandLine::noDisplayMessage().c_str(), stderr);
        return 1;
    }
    return runModule(quenwick::InstallLayout::current().windowModule(),
                     quenwick::build::windowModuleName, "quenwick_window_main", argc, argv);
}
