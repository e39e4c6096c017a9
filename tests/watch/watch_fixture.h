// A fixture machine for the watcher: the recorded laptop (a built-in and a Thunderbolt NVMe disk)
// whose health pages the test changes between checks, temporary history and state files, and a
// notifier that records what it was asked to send.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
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
    std::vector<Watch::Notice> sent;
    bool accept = true;
    std::uint32_t nextId = 1;
};

// The laptop fixture: nvme0 is the built-in disk, nvme1 the Thunderbolt one. A controller without
// a page is refused as an ordinary user's read is (EACCES).
class FixtureMachine {
  public:
    FixtureMachine() : database_(std::string(QUENWICK_FIXTURES) + "/sysroot/laptop") {}

    std::map<std::string, WatchPage> pages;  // "/dev/nvme0" -> page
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
                    return DiskScanner::outcomeFrom(code, result, 0, connection);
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

}  // namespace quenwick::testing
