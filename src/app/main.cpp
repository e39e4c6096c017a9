// The program's entry: the text report when asked for, the window otherwise.
//
// The window and Qt live in a module that is loaded only when a window is wanted. Linking Qt into
// the program itself made `quenwick --report` map some 80 libraries and spend most of its time in
// the dynamic loader: seven times slower than lsblk and three times its memory, for a mode that
// never draws anything.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/build_info.h"
#include "core/install_layout.h"
#include "core/report_options.h"
#include "platform/command_line.h"
#include "platform/report_mode.h"
#include "watch/watch_main.h"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> windowModule() {
    const auto module = quenwick::InstallLayout::current().windowModule();
    std::error_code ec;
    if (module && fs::exists(*module, ec)) return module;
    return std::nullopt;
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
    const auto arguments = quenwick::ReportOptionsParser::parse(argc, argv);
    if (arguments.error) {
        std::fprintf(stderr, "quenwick: %s\n", arguments.error->c_str());
        std::fputs(CommandLine::usage().c_str(), stderr);
        return 2;
    }
    if (arguments.report) return quenwick::platform::runReportMode(arguments.options);
    // The background watcher lives as long as the session: no window, no Qt.
    if (quenwick::Watch::requested(argc, argv)) return quenwick::Watch::run(argc, argv);
    // Qt aborts with a core dump when it finds no platform to draw on (over SSH, on a console).
    if (!CommandLine::hasDisplay(environment)) {
        std::fputs(CommandLine::noDisplayMessage().c_str(), stderr);
        return 1;
    }

    const auto module = windowModule();
    if (!module) {
        std::fprintf(stderr, "quenwick: this installation has no window module (%s).\n",
                     quenwick::build::windowModuleName);
        std::fputs(CommandLine::usage().c_str(), stderr);
        return 1;
    }
    void* handle = dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "quenwick: cannot load the window: %s\n", dlerror());
        return 1;
    }
    using WindowMain = int (*)(int, char**);
    auto windowMain = reinterpret_cast<WindowMain>(dlsym(handle, "quenwick_window_main"));
    if (windowMain == nullptr) {
        std::fprintf(stderr, "quenwick: the window module is damaged: %s\n", dlerror());
        return 1;
    }
    return windowMain(argc, argv);
}
