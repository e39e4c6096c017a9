// Listens on the kernel's uevent socket as the window does, inside the system test's guest, and
// prints each whole-disk event as "ACTION NAME" while the host plugs a USB disk in and pulls it
// out through QEMU's monitor.
//
//   quenwick-uevent-listen SECONDS
//
// Prints "listening" once the socket is bound. Exit 0 once a disk it saw added was removed,
// 1 when SECONDS pass first, 2 when the socket cannot be opened.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/disk_events.h"

int main(int argc, char** argv) {
    using namespace quenwick::platform;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::unique_ptr<DiskEventSource> source = openKernelDiskEvents();
    if (!source) {
        std::perror("uevent socket");
        return 2;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::set<std::string> added;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{source->descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0) continue;
        const DiskEventBatch batch = source->take();
        if (batch.lost) std::printf("lost\n");
        for (const DiskEvent& event : batch.events) {
            const char* action = event.action == DiskEvent::Action::add      ? "add"
                                 : event.action == DiskEvent::Action::remove ? "remove"
                                                                             : "change";
            std::printf("%s %s\n", action, event.name.c_str());
            std::fflush(stdout);
            if (event.action == DiskEvent::Action::add) added.insert(event.name);
            if (event.action == DiskEvent::Action::remove && added.contains(event.name)) return 0;
        }
    }
    std::fprintf(stderr, "no disk came and went within %d s\n", seconds);
    return 1;
}
