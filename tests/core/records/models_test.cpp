/*
 * Tests for the disk record models: how a connection is classified from its interconnect and
 * location strings, the two-halved 128-bit counter, the SMART reading's derived byte count and
 * plausibility check, and the value equality of disk info, unreadable reasons and history status.
 * Each equality test changes one thing at a time, so a failure points at the one field or payload
 * that equality ignores.
 */
#include "core/records/models.h"

#include <gtest/gtest.h>

namespace quenwick {
namespace {

// A location of exactly "Internal" wins over any interconnect. "External" decides nothing, so
// "Serial ATA" stays SATA. PCI, PCI-Express and Thunderbolt all map to external PCIe. An absent or
// empty interconnect gives other("?"), and any other string is kept verbatim.
TEST(ConnectionFrom, ClassifiesByLocationThenInterconnect) {
    struct Case {
        std::optional<std::string> interconnect, location;
        Connection expected;
    };
    const std::vector<Case> cases = {
        {"USB", "Internal", Connection::builtIn()},
        {"USB", std::nullopt, Connection::usb()},
        {"usb", std::nullopt, Connection::other("usb")},  // no case folding
        {"PCI-Express", "External", Connection::externalPCIe()},
        {"PCI", std::nullopt, Connection::externalPCIe()},
        {"Thunderbolt", std::nullopt, Connection::externalPCIe()},
        {"SATA", std::nullopt, Connection::sata()},
        {"Serial ATA", "External", Connection::sata()},
        {"Virtio", std::nullopt, Connection::other("Virtio")},
        {std::nullopt, std::nullopt, Connection::other("?")},
        {"", "External", Connection::other("?")},
        {std::nullopt, "internal", Connection::other("?")},   // only "Internal" counts
        {" SATA", std::nullopt, Connection::other(" SATA")},  // no trimming
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Connection::from(c.interconnect, c.location), c.expected)
            << c.interconnect.value_or("<none>") << " / " << c.location.value_or("<none>");
    }
}

TEST(Counter128, ApproximateAndZero) {
    // The second half is the high one: {0, 1} is 2^64, which is 18446744073709551616.
    EXPECT_EQ((Counter128{0, 1}).approximate(), 18446744073709551616.0);
    EXPECT_TRUE((Counter128{0, 0}).isZero());
    EXPECT_FALSE((Counter128{0, 1}).isZero());
    EXPECT_FALSE((Counter128{1, 0}).isZero());
    // The halves are not interchangeable, so equality compares each half in its place.
    EXPECT_NE((Counter128{1, 0}), (Counter128{0, 1}));
}

// Temperature is set to 35 °C, so the plausibility result turns on spare and threshold alone.
SMARTReading reading(std::uint8_t spare, std::uint8_t threshold) {
    SMARTReading r;
    r.availableSpare = spare;
    r.spareThreshold = threshold;
    r.temperatureCelsius = 35.0;
    return r;
}

TEST(SMARTReading, BytesWrittenIsDataUnitsTimes512000) {
    SMARTReading r;
    r.dataUnitsWritten = {1, 0};
    // One data unit counts as 512000 bytes.
    EXPECT_EQ(r.bytesWritten(), 512000.0);
}

TEST(SMARTReading, Plausibility) {
    // Spare and threshold both zero count as implausible, but a zero spare with a threshold of 10
    // passes. A value above 100 in either field fails.
    EXPECT_FALSE(reading(0, 0).isPlausible());
    EXPECT_TRUE(reading(0, 10).isPlausible());
    EXPECT_FALSE(reading(101, 10).isPlausible());
    EXPECT_FALSE(reading(100, 101).isPlausible());

    SMARTReading bare = reading(100, 10);
    // Without a temperature, the reading passes only if power-on hours or data units written is
    // nonzero.
    bare.temperatureCelsius.reset();
    EXPECT_FALSE(bare.isPlausible());
    SMARTReading powered = bare;
    powered.powerOnHours = {1, 0};
    EXPECT_TRUE(powered.isPlausible());
    SMARTReading written = bare;
    written.dataUnitsWritten = {0, 1};  // the high half alone counts
    EXPECT_TRUE(written.isPlausible());
}

// An absent temperature equals only another absent temperature.
TEST(SMARTReading, TemperatureTakesPartInEquality) {
    SMARTReading a = reading(100, 10), b = a;
    EXPECT_EQ(a, b);
    b.temperatureCelsius.reset();
    EXPECT_NE(a, b);
    a.temperatureCelsius.reset();
    EXPECT_EQ(a, b);
}

TEST(DiskInfo, ConstructorLeavesUsbNamesAbsentAndEveryFieldCounts) {
    // The constructor takes seven values and leaves the enclosure name, hub name and history
    // absent. id() returns the BSD name.
    const DiskInfo d("nvme0n1", "Model", Connection::builtIn(), 512, true, {"Data"},
                     ReadOutcome::unreadable(UnreadableReason::usbBridge()));
    EXPECT_FALSE(d.usbEnclosureName.has_value());
    EXPECT_FALSE(d.usbHubName.has_value());
    EXPECT_FALSE(d.history.has_value());
    EXPECT_EQ(d.id(), "nvme0n1");
    EXPECT_TRUE(d.isBuiltIn());

    // Ten copies, each with one different field changed, must all differ from the original, so
    // equality covers every field. The index in the message names the field that was missed.
    std::vector<DiskInfo> changed(10, d);
    changed[0].bsdName = "sda";
    changed[1].productName.reset();
    changed[2].connection = Connection::usb();
    changed[3].sizeBytes = 513;
    changed[4].isSolidState = false;
    changed[5].volumeNames.push_back("Other");
    changed[6].outcome = ReadOutcome::unreadable(UnreadableReason::failed(0));
    changed[7].history = HistoryStatus::firstTime();
    changed[8].usbEnclosureName = "Box";
    changed[9].usbHubName = "Hub";
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_NE(changed[i], d) << "field " << i;
}

TEST(UnreadableReason, EqualityComparesPayloads) {
    // Payloads take part in equality: failure codes differ by sign alone, and notSupported
    // compares its connection.
    EXPECT_EQ(UnreadableReason::failed(5), UnreadableReason::failed(5));
    EXPECT_NE(UnreadableReason::failed(5), UnreadableReason::failed(-5));
    EXPECT_NE(UnreadableReason::notSupported(Connection::sata()),
              UnreadableReason::notSupported(Connection::builtIn()));
    EXPECT_NE(UnreadableReason::usbBridge(), UnreadableReason::invalidValues());
}

TEST(HistoryStatus, EqualityAndMediaErrorsIncreased) {
    HistoryComparison c;
    // A default comparison reports no increase, and any positive delta counts, even 0.5.
    EXPECT_FALSE(c.mediaErrorsIncreased());
    c.mediaErrorsDelta = 0.5;
    EXPECT_TRUE(c.mediaErrorsIncreased());
    c.mediaErrorsDelta = 3;
    EXPECT_TRUE(c.mediaErrorsIncreased());

    HistoryComparison later = c;
    // A previous date one second later makes the two compared statuses unequal, so the date takes
    // part in equality.
    later.previousDate += std::chrono::seconds(1);
    EXPECT_NE(HistoryStatus::compared(c), HistoryStatus::compared(later));
    EXPECT_EQ(HistoryStatus::firstTime(), HistoryStatus::firstTime());
    EXPECT_NE(HistoryStatus::firstTime(), HistoryStatus::notComparable());
}

}  // namespace
}  // namespace quenwick
