// A disk looked at again on its own while the window is open (it was plugged in, pulled out or
// changed) is recorded alone; the other disks' series are left as the launch's scan wrote them.
#include <gtest/gtest.h>

#include <chrono>

#include "core/history/history.h"
#include "history_files.h"

namespace quenwick {
namespace {

using namespace std::chrono;

const Instant kT0 = Instant{sys_days{2026y / 12 / 14}} + hours{9};

DiskInfo readDisk(std::string bsd, std::string product, std::uint64_t hours) {
    SMARTReading r;
    r.powerOnHours = {hours, 0};
    r.dataUnitsWritten = {5000, 0};
    r.percentageUsed = 3;
    r.availableSpare = 100;
    r.spareThreshold = 10;
    r.temperatureCelsius = 40.0;
    return DiskInfo(std::move(bsd), std::move(product), Connection::usb(), 512110190592, true, {},
                    ReadOutcome::read(r));
}

TEST(HistoryOneDisk, ADiskLookedAtAloneLeavesTheOthersSeriesAsTheyWere) {
    testing::TempDir tmp;
    const HistoryStore store(tmp.path());
    const std::string session = "LAUNCH";
    History::attach({readDisk("sda", "Stays", 100), readDisk("sdb", "Pulled", 200)}, store, session,
                    true, kT0);
    const auto afterScan = store.load(kT0, false);
    ASSERT_TRUE(afterScan);
    ASSERT_EQ(afterScan->disks.size(), 2u);

    // sdb was pulled out: the look at it finds nothing and records nothing.
    History::attach({}, store, session, true, kT0 + minutes{5});
    // sdc was plugged in: recorded on its own.
    const auto out =
        History::attach({readDisk("sdc", "Plugged", 300)}, store, session, true, kT0 + minutes{6});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].history);
    EXPECT_EQ(out[0].history->kind(), HistoryStatus::Kind::firstTime);

    const auto now = store.load(kT0, false);
    ASSERT_TRUE(now);
    ASSERT_EQ(now->disks.size(), 3u);
    for (const DiskInfo& gone : {readDisk("sda", "Stays", 100), readDisk("sdb", "Pulled", 200)})
        EXPECT_EQ(now->disks.at(History::key(gone)), afterScan->disks.at(History::key(gone)))
            << gone.bsdName;
    EXPECT_EQ(now->disks.at(History::key(readDisk("sdc", "Plugged", 300))).size(), 1u);
}

}  // namespace
}  // namespace quenwick
