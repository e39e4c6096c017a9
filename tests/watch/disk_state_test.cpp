/*
 * Checks two rules of the watcher's disk state: shouldNotify, which compares the state remembered
 * for a disk with the new one, and stateOf, which turns a disk's reading and its verdict into the
 * state to remember. Both tests run tables of cases, each labelled so that a failure names its
 * case.
 */
#include "watch/disk_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace quenwick::Watch {
namespace {

constexpr auto H = Verdict::healthy;
constexpr auto C = Verdict::caution;
constexpr auto D = Verdict::danger;

// Read down the table: a notice goes out when nothing is remembered and the disk is not healthy,
// when the verdict gets worse, or when a caution or danger disk's error count grows. A falling
// count, a better verdict, or new errors on a healthy disk stay silent.
TEST(WatchDiskState, NotifiesWhenTheDiskGetsWorse) {
    struct Case {
        const char* what;
        std::optional<DiskState> last;
        DiskState now;
        bool notify;
    } cases[] = {
        {"healthy, nothing remembered", std::nullopt, {H, 0}, false},
        {"caution, nothing remembered", std::nullopt, {C, 0}, true},
        {"danger, nothing remembered", std::nullopt, {D, 4}, true},
        {"healthy -> caution", DiskState{H, 0}, {C, 0}, true},
        {"healthy -> danger", DiskState{H, 0}, {D, 0}, true},
        {"caution -> danger", DiskState{C, 2}, {D, 2}, true},
        {"caution again", DiskState{C, 2}, {C, 2}, false},
        {"danger again", DiskState{D, 9}, {D, 9}, false},
        {"caution, errors grew", DiskState{C, 2}, {C, 3}, true},
        {"danger, errors grew", DiskState{D, 2}, {D, 30}, true},
        {"caution, errors went down (counter reset)", DiskState{C, 5}, {C, 1}, false},
        {"danger -> caution", DiskState{D, 2}, {C, 2}, false},
        {"danger -> caution with more errors", DiskState{D, 2}, {C, 7}, false},
        {"caution -> healthy", DiskState{C, 0}, {H, 0}, false},
        {"healthy, errors grew", DiskState{H, 0}, {H, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldNotify(c.last, c.now), c.notify) << c.what;
    }
}

DiskInfo disk(ReadOutcome outcome) {
    return DiskInfo("sda", "Disk", Connection::sata(), 1000, false, {}, std::move(outcome));
}

TEST(WatchDiskState, ErrorCountsOfEachKindOfReading) {
    SMARTReading nvme;
    // Counter128{12, 0} reads as 12, so the second field is the upper half; {1, 1} has that half
    // set, and stateOf is expected to clamp it to the largest uint64.
    nvme.mediaErrors = Counter128{12, 0};
    SMARTReading huge;
    huge.mediaErrors = Counter128{1, 1};
    AtaReading ata;
    // The expected 7 is 4 + 2 + 1, the last taken from the low 32 bits of the final raw value; the
    // 999999 of the power-on attribute stays out.
    ata.attributes = {{5, 0x33, 100, 100, 10, 4},
                      {9, 0x32, 90, 90, 0, 999999},  // power-on hours: not an error count
                      {197, 0x12, 100, 100, 0, 2},
                      {198, 0x10, 100, 100, 0, 0x0000'0100'0000'0001}};  // vendor bits above 32
    struct Case {
        const char* what;
        ReadOutcome outcome;
        Verdict verdict;
        std::optional<std::uint64_t> errors;
    } cases[] = {
        {"NVMe media errors", ReadOutcome::read(nvme), C, 12},
        {"NVMe count past 64 bits", ReadOutcome::read(huge), D,
         std::numeric_limits<std::uint64_t>::max()},
        {"ATA sectors", ReadOutcome::readAta(ata), C, 7},
        {"unreadable disk", ReadOutcome::unreadable(UnreadableReason::failed(13)),
         Verdict::unreadable, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An unreadable outcome gives no state at all, whatever verdict is passed with it.
        const auto state = stateOf(disk(c.outcome), Assessment{c.verdict, {}});
        ASSERT_EQ(state.has_value(), c.errors.has_value());
        if (!state) continue;
        EXPECT_EQ(state->errors, *c.errors);
        EXPECT_EQ(state->verdict, c.verdict);
    }
}

}  // namespace
}  // namespace quenwick::Watch
