/*
 * Checks how notices word a disk. noticeNames picks a title for each disk, by its kernel name,
 * that no other disk of the machine shares. lostNoticeFor writes the notice for a disk that can no
 * longer be read, using the state remembered at the last check.
 */
#include "watch/notice.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <map>
#include <string>
#include <vector>

#include "core/present/presentation.h"

namespace quenwick::Watch {
namespace {

// Every disk gets the same unreadable outcome, so the cases differ only in kernel name,
// connection, size, volumes and model; a disk that sets no model shares the default one.
DiskInfo disk(const char* bsd, Connection connection, std::int64_t size,
              std::vector<std::string> volumes = {}, const char* model = "WD Blue SN570") {
    return DiskInfo(bsd, std::string(model), std::move(connection), size, true, std::move(volumes),
                    ReadOutcome::unreadable(UnreadableReason::invalidValues()));
}

// A notice names its disk as plainly as it can while no other disk of the machine reads alike.
TEST(WatchNotice, NamesEachDiskSoThatNoOtherReadsAlike) {
    // 1000204886016 bytes is shown as 1 TB and twice that as 2 TB, as the expected names bear out.
    constexpr std::int64_t tb = 1000204886016;
    struct Case {
        const char* what;
        std::vector<DiskInfo> disks;
        std::map<std::string, std::string> names;
    } cases[] = {
        {"one disk: its volumes are not needed",
         {disk("nvme0n1", Connection::builtIn(), tb, {"Fedora"})},
         {{"nvme0n1", "Built-in SSD (1 TB · Built-in)"}}},
        {"two built-in disks told apart by their size",
         {disk("nvme0n1", Connection::builtIn(), tb, {"Fedora"}),
          disk("nvme1n1", Connection::builtIn(), 2 * tb, {"Data"})},
         {{"nvme0n1", "Built-in SSD (1 TB · Built-in)"},
          {"nvme1n1", "Built-in SSD (2 TB · Built-in)"}}},
        {"alike in size: their volumes tell them apart, the third disk stays short",
         {disk("nvme0n1", Connection::builtIn(), tb, {"Fedora", "boot"}),
          disk("nvme1n1", Connection::builtIn(), tb, {"Data"}),
          disk("sda", Connection::usb(), tb, {"Backup"}, "Elements")},
         {{"nvme0n1", "Built-in SSD (Fedora, boot · 1 TB · Built-in)"},
          {"nvme1n1", "Built-in SSD (Data · 1 TB · Built-in)"},
          {"sda", "Elements (1 TB · USB)"}}},
        {"twins without volumes: the kernel's name is the last resort",
         {disk("sda", Connection::usb(), tb, {}, "Elements"),
          disk("sdb", Connection::usb(), tb, {}, "Elements")},
         {{"sda", "Elements (1 TB · USB · sda)"}, {"sdb", "Elements (1 TB · USB · sdb)"}}},
    };
    // Detail is added only as far as needed: size first, then volumes, then the kernel name, as
    // the four cases step up; a disk that already differs by its connection keeps the short form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(noticeNames(c.disks, "en_US"), c.names);
    }
}

TEST(WatchNotice, ALostDiskIsToldWhyAndWhatToDo) {
    const DiskState caution{Verdict::caution, 3};
    const auto eio = UnreadableReason::failed(EIO, UnreadableReason::Origin::openErrno);
    const Notice notice = lostNoticeFor("Elements (1 TB · USB)", eio, caution);
    EXPECT_EQ(notice.summary, "Elements (1 TB · USB) can no longer be read");
    // Why, in the window's words, then what to do.
    EXPECT_EQ(notice.body, Presentation::reason(eio) +
                               "\nIt needed attention at the last check. Make sure your backup "
                               "is up to date.");
    // Critical follows the remembered verdict: caution gives a plain notice, danger a critical one
    // whose advice is to back up now.
    EXPECT_FALSE(notice.critical);
    const Notice danger = lostNoticeFor("x", eio, DiskState{Verdict::danger, 0});
    EXPECT_TRUE(danger.critical);
    EXPECT_NE(danger.body.find("Back up your data now"), std::string::npos) << danger.body;
}

}  // namespace
}  // namespace quenwick::Watch
