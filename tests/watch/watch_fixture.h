// A fixture machine for the watcher: the recorded laptop (a built-in and a Thunderbolt NVMe disk)
// whose health pages the test changes between checks, temporary history and state files, and a
// notifier that records what it was asked to send. Also how the tests start the program itself
// and a session bus of their own.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../helper/temp_dir.h"
#include "core/disks/disk_scanner.h"
#include "core/health/read_health.h"
#include "platform/linux_device_database.h"
#include "probe/smart_probe.h"
#include "watch/check.h"

namespace quenwick::testing {

using WatchPage = std::array<std::uint8_t, QW_SMART_LOG_SIZE>;

struct PageValues {
    std::uint8_t criticalWarning = 0;
    std::uint8_t spare = 100;
    std::uint8_t threshold = 10;
    std::uint8_t percentageUsed = 3;
    std::uint64_t mediaErrors = 0;
    std::uint64_t powerOnHours = 1000;
    std::uint64_t dataUnitsWritten = 5000;
};

inline void putLittleEndian(WatchPage& page, std::size_t offset, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        page[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline WatchPage makePage(const PageValues& v) {
    WatchPage p{};
    p[0] = v.criticalWarning;
    p[1] = static_cast<std::uint8_t>(310 & 0xFF);  // 37 °C in kelvins
    p[2] = static_cast<std::uint8_t>(310 >> 8);
    p[3] = v.spare;
    p[4] = v.threshold;
    p[5] = v.percentageUsed;
    putLittleEndian(p, 48, v.dataUnitsWritten);
    putLittleEndian(p, 128, v.powerOnHours);
    putLittleEndian(p, 160, v.mediaErrors);
    return p;
}

inline PageValues healthy() {
    return {};
}
inline PageValues worn() {  // caution: wear past 80 %
    PageValues v;
    v.percentageUsed = 85;
    v.powerOnHours = 1100;
    v.dataUnitsWritten = 6000;
    return v;
}
inline PageValues failing() {  // danger: spare below its threshold
    PageValues v = worn();
    v.criticalWarning = 0x01;
    v.spare = 5;
    v.powerOnHours = 1200;
    v.dataUnitsWritten = 7000;
    return v;
}

class RecordingNotifier : public Watch::Notifier {
  public:
    std::optional<std::uint32_t> notify(const Watch::Notice& notice) override {
        sent.push_back(notice);
        if (!accept) return std::nullopt;
        return nextId++;
    }
    std::string lastService() const override { return service; }
    std::vector<Watch::Notice> sent;
    std::string service;
    bool accept = true;
    std::uint32_t nextId = 1;
};

// The laptop fixture: nvme0 is the built-in disk, nvme1 the Thunderbolt one. A controller without
// a page is refused as an ordinary user's read is (EACCES).
class FixtureMachine {
  public:
    FixtureMachine() : database_(std::string(QUENWICK_FIXTURES) + "/sysroot/laptop") {}

    std::map<std::string, WatchPage> pages;  // "/dev/nvme0" -> page
    // The controller's Device Self-test log read beside its page; none for a controller absent
    // here.
    std::map<std::string, std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE>> selfTestLogs;
    // A controller whose read fails with this errno (EIO: a disk that fails), page or not.
    std::map<std::string, int> failures;
    int scans = 0;

    Watch::Machine machine(const TempDir& dir) {
        Watch::Machine m;
        m.scan = [this](std::map<std::string, std::string>* sources) {
            ++scans;
            return DiskScanner::scan(
                database_,
                [this](const std::optional<std::string>& source, const Connection& connection) {
                    qw_smart_result result{};
                    if (const auto failure = source ? failures.find(*source) : failures.end();
                        failure != failures.end())
                        return DiskScanner::outcomeFrom(QW_SMART_OPEN_FAILED, result,
                                                        failure->second, connection);
                    const auto page = source ? pages.find(*source) : pages.end();
                    if (page == pages.end())
                        return DiskScanner::outcomeFrom(QW_SMART_OPEN_FAILED, result, 13,
                                                        connection);
                    const int code = qw_smart_decode(page->second.data(), &result);
                    const auto log = selfTestLogs.find(*source);
                    return DiskScanner::outcomeFrom(
                        code, result, 0, connection,
                        log == selfTestLogs.end() ? nullptr : log->second.data());
                },
                sources);
        };
        m.isRoot = false;
        m.helperAllowed = [] { return false; };
        m.helperCommand = [] { return platform::HelperCommand{}; };
        m.history = HistoryStore(dir.path("data"));
        m.notified = Watch::NotifiedStore{dir.path("state") + "/quenwick/notified.json"};
        m.now = [this] { return now_ += std::chrono::hours(12); };
        return m;
    }

  private:
    platform::LinuxDeviceDatabase database_;
    Instant now_ = Instant{std::chrono::seconds{1765635785}};
};

// Starts `args` with exactly the environment `env`, its output thrown away and its errors written
// to `errorFile`; -1 when it cannot be started.
inline pid_t spawn(std::vector<std::string> args, std::vector<std::string> env,
                   const std::string& errorFile = "/dev/null") {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status, or absent when the process is still running after `limit` (it is then killed).
inline std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// Starts a private session bus at `address` (its complaints in dir/daemon.err); absent when it
// does not come up. With `serviceDir`, the bus starts the services whose files are there (D-Bus
// activation), and nothing else. The test's own connection to it is returned through `bus`.
inline std::optional<pid_t> startBus(const TempDir& dir, const std::string& address,
                                     GDBusConnection** bus, const std::string& serviceDir = {}) {
    std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--nofork", "--address=" + address};
    if (serviceDir.empty()) {
        args.push_back("--session");
    } else {
        const std::string config = dir.path("bus.conf");
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC "
                                 "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>"
                              << address << "</listen><auth>EXTERNAL</auth><servicedir>"
                              << serviceDir
                              << "</servicedir><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        args.push_back("--config-file=" + config);
    }
    const pid_t daemon = spawn(args, {}, dir.path("daemon.err"));
    if (daemon <= 0) return std::nullopt;
    *bus = nullptr;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         *bus == nullptr && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        *bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    if (*bus == nullptr) {
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        return std::nullopt;
    }
    g_dbus_connection_set_exit_on_close(*bus, FALSE);
    return daemon;
}

// How many clients the bus has (their unique names).
inline int connections(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* names = g_variant_get_child_value(reply, 0);
    int unique = 0;
    for (gsize i = 0; i < g_variant_n_children(names); ++i) {
        GVariant* name = g_variant_get_child_value(names, i);
        if (g_variant_get_string(name, nullptr)[0] == ':') ++unique;
        g_variant_unref(name);
    }
    g_variant_unref(names);
    g_variant_unref(reply);
    return unique;
}

}  // namespace quenwick::testing
