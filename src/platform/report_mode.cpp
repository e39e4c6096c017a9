#include "platform/report_mode.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/dev_hooks.h"
#include "core/history.h"
#include "core/l10n.h"
#include "core/report.h"
#include "platform/system_facts.h"
#include "platform/system_scan.h"

namespace quenwick::platform {

namespace {
// The whole report in as few write(2) calls as the kernel allows: a pipe or terminal may take
// only part of it, and a signal may interrupt the call. A closed or failing output is given up
// on silently; the exit status stays 0 either way.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
}  // namespace

int runReportMode() {
    // Direct reads only: an ordinary user gets the reason that says administrator rights are
    // missing, never a password prompt from a terminal or a script.
    auto disks = scanSystem();
    disks = History::attach(std::move(disks), historyStore(), History::launchSession(),
                            /*record=*/false, std::chrono::system_clock::now());
    const std::string report = Report::text(disks, L10n::currentLocale(), systemDescription());
    writeAll(STDOUT_FILENO, report);
    return 0;
}

}  // namespace quenwick::platform
