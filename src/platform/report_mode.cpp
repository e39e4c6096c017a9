#include "platform/report_mode.h"

#include <unistd.h>

#include <csignal>

#include <chrono>
#include <string>

#include "core/dev_hooks.h"
#include "core/file_io.h"
#include "core/history.h"
#include "core/l10n.h"
#include "core/report.h"
#include "platform/system_facts.h"
#include "platform/system_scan.h"

namespace quenwick::platform {

int runReportMode() {
    // A reader that has gone away (`| true`, `| head`) would otherwise kill the process with
    // SIGPIPE (exit 141); ignored, the write fails with EPIPE and is given up on below.
    std::signal(SIGPIPE, SIG_IGN);
    // Direct reads only: an ordinary user gets the reason that says administrator rights are
    // missing, never a password prompt from a terminal or a script.
    auto disks = scanSystem();
    disks = History::attach(std::move(disks), historyStore(), History::launchSession(),
                            /*record=*/false, std::chrono::system_clock::now());
    const std::string report = Report::text(disks, L10n::currentLocale(), systemDescription());
    // One report in as few write(2) calls as the output takes; a closed or failing output is
    // given up on silently and the exit status stays 0 either way.
    writeAll(STDOUT_FILENO, report);
    return 0;
}

}  // namespace quenwick::platform
