// The program's entry: the text report when asked for, the window otherwise.
//
// The window and Qt live in a module that is loaded only when a window is wanted. Linking Qt into
// the program itself made `quenwick --report` map some 80 libraries and spend most of its time in
// the dynamic loader: seven times slower than lsblk and three times its memory, for a mode that
// never draws anything.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/build_info.h"
#include "core/report.h"
#include "core/report_options.h"
#include "platform/report_mode.h"
#include "watch/watch_main.h"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> windowModule() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // Installed: <prefix>/<bindir>/quenwick next to <prefix>/<libdir>/quenwick/.
    const fs::path bin = exe.parent_path();
    if (bin.filename() == fs::path(quenwick::build::installBinDir).filename()) {
        const fs::path libDir = quenwick::build::installLibDir;
        const fs::path module = (libDir.is_absolute() ? libDir : bin.parent_path() / libDir) /
                                "quenwick" / quenwick::build::windowModuleName;
        if (fs::exists(module, ec)) return module;
    }
    // A build tree runs its own module.
    const fs::path built = quenwick::build::buildWindowModule;
    if (exe.parent_path() == built.parent_path() && fs::exists(built, ec)) return built;
    return std::nullopt;
}

void printUsage(std::FILE* to) {
    std::fprintf(to, "Usage: quenwick [--report [--json | --prometheus] [--output FILE]]\n");
    std::fprintf(to,
                 "  --report         print the disk health report to standard output and exit\n");
    std::fprintf(to, "  --json           the report as one JSON document\n");
    std::fprintf(to, "  --prometheus     the report as Prometheus metrics (text format)\n");
    std::fprintf(to, "  --format NAME    text, json or prometheus\n");
    std::fprintf(to, "  --output FILE    replace FILE with the report instead of printing it\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before anything else: the report must work over SSH with no display.
    const auto arguments = quenwick::ReportOptionsParser::parse(argc, argv);
    if (arguments.error) {
        std::fprintf(stderr, "quenwick: %s\n", arguments.error->c_str());
        printUsage(stderr);
        return 2;
    }
    if (arguments.report) return quenwick::platform::runReportMode(arguments.options);
    // The background watcher lives as long as the session: no window, no Qt.
    if (quenwick::Watch::requested(argc, argv)) return quenwick::Watch::run(argc, argv);

    const auto module = windowModule();
    if (!module) {
        std::fprintf(stderr, "quenwick: this installation has no window module (%s).\n",
                     quenwick::build::windowModuleName);
        printUsage(stderr);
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
