/*
 * Checks DiskScanner::scan, which takes whole-disk facts and mounted volumes from a DeviceDatabase
 * and drops virtual, file-backed, disk-image and unnamed disks. It reads health once for each
 * remaining disk through a HealthReader and returns DiskInfo records with built-in disks first,
 * then ordered by name. FakeDatabase hands back fixed lists, and RecordingReader logs each call
 * and stamps the reading with the call number, so an outcome can be traced to its read. The tests
 * cover field mapping, exclusions, USB naming, volume grouping, concurrent reads, ordering under
 * several locales, and how the collation locale is taken from the environment.
 */
#include "core/disks/disk_scanner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

#include "core/disks/disk_scanner_order.h"

namespace quenwick {
namespace {

// Returns copies of its public lists, so a test fills disks and volumes directly before scanning.
class FakeDatabase : public DeviceDatabase {
  public:
    std::vector<MountedVolume> volumes;
    std::vector<WholeDiskFacts> disks;
    std::vector<MountedVolume> mountedVolumes() const override { return volumes; }
    std::vector<WholeDiskFacts> wholeDisks() const override { return disks; }
};

struct ReadCall {
    std::optional<std::string> source;
    Connection connection;
};

// Answers with a reading that carries the call number, so each disk's outcome is traceable.
struct RecordingReader {
    std::vector<ReadCall> calls;
    // powerOnHours is set to {call number, 0}, 1 for the first read, so a disk's reading shows
    // which call produced it. The lambda captures this, so the reader object must outlive the
    // scan.
    DiskScanner::HealthReader reader() {
        return [this](const std::optional<std::string>& source, const Connection& c) {
            calls.push_back({source, c});
            SMARTReading r;
            r.powerOnHours = {calls.size(), 0};
            return ReadOutcome::read(r);
        };
    }
};

// The defaults describe a listed internal SATA disk of 1000 bytes; each test overrides only the
// fact it is about.
WholeDiskFacts disk(std::string name, std::optional<std::string> interconnect = "SATA",
                    std::optional<std::string> location = "Internal") {
    WholeDiskFacts f;
    f.bsdName = std::move(name);
    f.sizeBytes = 1000;
    f.interconnect = std::move(interconnect);
    f.location = std::move(location);
    return f;
}

std::vector<std::string> names(const std::vector<DiskInfo>& disks) {
    std::vector<std::string> out;
    for (const auto& d : disks) out.push_back(d.bsdName);
    return out;
}

// The reader is local, so this helper suits tests that look only at the returned disks, not at the
// calls made.
std::vector<DiskInfo> scan(const FakeDatabase& db) {
    RecordingReader reader;
    return DiskScanner::scan(db, reader.reader());
}

TEST(DiskScanner, DescribesEveryField) {
    FakeDatabase db;
    WholeDiskFacts f = disk("nvme0n1", "PCI-Express", "Internal");
    f.sizeBytes = 2147483648;
    f.productName = "QEMU NVMe Ctrl                          ";
    f.mediumType = "Solid State";
    f.healthSource = "/dev/nvme0";
    db.disks = {f};
    db.volumes = {{"NVDATA", {"nvme0n1"}}};
    RecordingReader reader;
    std::map<std::string, std::string> sources;
    // The optional map collects each disk's health source by device name. Disks without a source
    // are left out of it, as the USB disk in ReadsHealthOncePerListedDiskWithItsConnection shows.
    const auto disks = DiskScanner::scan(db, reader.reader(), &sources);

    SMARTReading first;
    first.powerOnHours = {1, 0};
    // The product name comes back trimmed of its padding, PCI-Express with location Internal
    // becomes Connection::builtIn, and "Solid State" gives true. NVDATA is attached because its
    // disk list names nvme0n1.
    DiskInfo expected("nvme0n1", "QEMU NVMe Ctrl", Connection::builtIn(), 2147483648, true,
                      {"NVDATA"}, ReadOutcome::read(first));
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0], expected);
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].source, std::optional<std::string>("/dev/nvme0"));
    EXPECT_EQ(reader.calls[0].connection, Connection::builtIn());
    EXPECT_EQ(sources, (std::map<std::string, std::string>{{"nvme0n1", "/dev/nvme0"}}));
}

TEST(DiskScanner, ExclusionsAndTheirNearMisses) {
    struct Case {
        const char* label;
        WholeDiskFacts facts;
        bool listed;
    };
    WholeDiskFacts image = disk("disk9");
    image.isDiskImage = true;
    // Exclusion matches are exact and case-sensitive: "Virtual Interface" and location "File"
    // exclude, but their lower-case forms do not. An empty device name excludes, while a disk
    // reporting no interconnect or location is still listed.
    const std::vector<Case> cases = {
        {"virtual interface", disk("dm-0", "Virtual Interface", std::nullopt), false},
        {"file-backed", disk("loop0", "SCSI", "File"), false},
        {"disk image", image, false},
        {"no device name", disk(""), false},
        {"virtual interface in lower case is just a bus", disk("vx", "virtual interface"), true},
        {"File location in lower case", disk("fx", "SCSI", "file"), true},
        {"nothing reported", disk("sdz", std::nullopt, std::nullopt), true},
    };
    for (const Case& c : cases) {
        FakeDatabase db;
        db.disks = {c.facts};
        RecordingReader reader;
        const auto disks = DiskScanner::scan(db, reader.reader());
        EXPECT_EQ(disks.size(), c.listed ? 1u : 0u) << c.label;
        // An excluded disk is never probed.
        EXPECT_EQ(reader.calls.size(), c.listed ? 1u : 0u) << c.label;
    }
}

// Absent facts fall back rather than exclude: no size gives 0, and a blank product name gives
// nullopt. No interconnect gives Connection::other("?"), and no medium type leaves isSolidState
// unknown.
TEST(DiskScanner, MissingFactsNeverExclude) {
    FakeDatabase db;
    WholeDiskFacts f = disk("sdc", std::nullopt, std::nullopt);
    f.sizeBytes.reset();
    f.productName = "  ";
    db.disks = {f};
    const auto disks = scan(db);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].sizeBytes, 0);
    EXPECT_EQ(disks[0].productName, std::nullopt);
    EXPECT_EQ(disks[0].connection, Connection::other("?"));
    EXPECT_EQ(disks[0].isSolidState, std::nullopt);
    EXPECT_TRUE(disks[0].volumeNames.empty());
}

TEST(DiskScanner, MediumType) {
    // Only the exact text "Solid State" means true. Any other present value, even an empty or
    // lower-case one, means false, and only an absent value stays unknown.
    const std::vector<std::pair<std::optional<std::string>, std::optional<bool>>> cases = {
        {"Solid State", true}, {"Rotational", false},        {"solid state", false},
        {"", false},           {std::nullopt, std::nullopt},
    };
    for (const auto& [medium, expected] : cases) {
        FakeDatabase db;
        WholeDiskFacts f = disk("sda");
        f.mediumType = medium;
        db.disks = {f};
        EXPECT_EQ(scan(db).at(0).isSolidState, expected) << medium.value_or("(absent)");
    }
}

struct UsbCase {
    const char* label;
    std::vector<UsbDeviceFacts> chain;
    std::optional<std::string> enclosure;
    std::optional<std::string> hub;
};

class DiskScannerUsb : public ::testing::TestWithParam<UsbCase> {};

TEST_P(DiskScannerUsb, NamesEnclosureAndHub) {
    FakeDatabase db;
    WholeDiskFacts f = disk("sdb", "USB", "External");
    f.usbDevices = GetParam().chain;
    db.disks = {f};
    const auto disks = scan(db);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].connection, Connection::usb());
    EXPECT_EQ(disks[0].usbEnclosureName, GetParam().enclosure) << GetParam().label;
    EXPECT_EQ(disks[0].usbHubName, GetParam().hub) << GetParam().label;
}

// Each chain runs from the device nearest the disk outward, and a device class of 9 marks a hub.
// The first device with a usable name gives the enclosure, as vendor and product joined by a
// space, even when that device is a hub. The next hub above it with a usable name gives the hub
// name. Names that come out empty from clean count as no name, and a device of unknown class is
// never taken as a hub.
INSTANTIATE_TEST_SUITE_P(
    Chains, DiskScannerUsb,
    ::testing::Values(
        UsbCase{"bridge and two hubs",
                {{"Acme", "Box", 0}, {std::nullopt, "Hub4", 9}, {std::nullopt, "Root", 9}},
                "Acme Box",
                "Hub4"},
        UsbCase{"nameless bridge: the hub becomes the enclosure",
                {{std::nullopt, std::nullopt, 0}, {"Acme", "Hub4", 9}, {std::nullopt, "Root", 9}},
                "Acme Hub4",
                "Root"},
        UsbCase{"names that clean to nothing count as none",
                {{"  ", "%%", 0}, {std::nullopt, "Hub4", 9}},
                "Hub4",
                std::nullopt},
        UsbCase{"hub with only a vendor name",
                {{"Acme", "Box", 0}, {"Hubco", std::nullopt, 9}},
                "Acme Box",
                "Hubco"},
        UsbCase{"nameless hub lets a higher hub fill in",
                {{"Acme", "Box", 0}, {std::nullopt, std::nullopt, 9}, {"X", "Upper", 9}},
                "Acme Box",
                "Upper"},
        UsbCase{"devices that are not hubs are passed over",
                {{"Acme", "Box", 0}, {"Comp", "Dock", 0xef}, {std::nullopt, "Hub4", 9}},
                "Acme Box",
                "Hub4"},
        UsbCase{"unknown device class is not a hub",
                {{"Acme", "Box", 0}, {"Maybe", "Hub", std::nullopt}},
                "Acme Box",
                std::nullopt},
        UsbCase{
            "the nearest device is itself a hub", {{"Acme", "Hub4", 9}}, "Acme Hub4", std::nullopt},
        UsbCase{"names are cleaned",
                {{"Acme\n", " Box  %", 0}, {"", "Hub\t4", 9}},
                "Acme Box",
                "Hub 4"},
        UsbCase{"no USB devices", {}, std::nullopt, std::nullopt}));

// USB names are filled in only for a usb connection; a USB interconnect with location Internal
// maps to builtIn, so the chain is ignored.
TEST(DiskScanner, UsbNamesOnlyForUsbDisks) {
    FakeDatabase db;
    WholeDiskFacts f = disk("sdb", "USB", "Internal");  // an internal card reader
    f.usbDevices = {{"Acme", "Reader", 0}, {std::nullopt, "Hub", 9}};
    db.disks = {f};
    const auto disks = scan(db);
    EXPECT_EQ(disks.at(0).connection, Connection::builtIn());
    EXPECT_EQ(disks.at(0).usbEnclosureName, std::nullopt);
    EXPECT_EQ(disks.at(0).usbHubName, std::nullopt);
}

// In the first scan TooFar is the 41st device, past the walk's forty levels, so no hub is found.
// Erasing one nameless hub moves it to the 40th place, where it is found.
TEST(DiskScanner, UsbWalkStopsAfterFortyLevels) {
    FakeDatabase db;
    WholeDiskFacts f = disk("sdb", "USB", std::nullopt);
    f.usbDevices.push_back({"Acme", "Box", 0});
    for (int i = 0; i < 39; ++i) f.usbDevices.push_back({std::nullopt, std::nullopt, 9});
    f.usbDevices.push_back({std::nullopt, "TooFar", 9});
    db.disks = {f};
    EXPECT_EQ(scan(db).at(0).usbHubName, std::nullopt);
    db.disks[0].usbDevices.erase(db.disks[0].usbDevices.begin() + 1);
    EXPECT_EQ(scan(db).at(0).usbHubName, std::optional<std::string>("TooFar"));
}

// Volumes are collected per disk in database order. Duplicates are dropped and absent or empty
// names are skipped. A volume on two disks is listed on both, and one on an unknown disk is
// ignored. So sda gets Data, Pool and sdb gets Backup, Pool, Data.
TEST(DiskScanner, VolumeNames) {
    FakeDatabase db;
    db.disks = {disk("sda"), disk("sdb", "USB", std::nullopt)};
    db.volumes = {
        {"Data", {"sda"}},       {"Backup", {"sdb"}}, {"Data", {"sda"}},
        {std::nullopt, {"sda"}}, {"", {"sda"}},       {"Pool", {"sda", "sdb"}},
        {"Orphan", {"nvme9n1"}}, {"Data", {"sdb"}},
    };
    const auto disks = scan(db);
    ASSERT_EQ(names(disks), (std::vector<std::string>{"sda", "sdb"}));
    EXPECT_EQ(disks[0].volumeNames, (std::vector<std::string>{"Data", "Pool"}));
    EXPECT_EQ(disks[1].volumeNames, (std::vector<std::string>{"Backup", "Pool", "Data"}));
}

// Every name the database hands over passes the one cleaning rule on its way in, whichever
// field it lands in: a line break or an escape code in any of them could forge a report line.
TEST(DiskScanner, EveryNameFromOutsideIsCleaned) {
    // The newline and both ESC bytes become spaces, the right-to-left override becomes a space,
    // and the invalid final byte becomes U+FFFD.
    const std::string forged = "x\n\x1b[32mHealthy\x1b[8m\u202e\xff";
    const std::string clean = "x [32mHealthy [8m \uFFFD";
    const auto usbDisk = [](UsbDeviceFacts bridge, UsbDeviceFacts hub) {
        WholeDiskFacts f = disk("sdb", "USB", "External");
        f.usbDevices = {std::move(bridge), std::move(hub)};
        return f;
    };
    struct Case {
        const char* source;
        WholeDiskFacts facts;
        std::vector<MountedVolume> volumes;
        std::function<std::optional<std::string>(const DiskInfo&)> field;
        std::string expected;
    };
    WholeDiskFacts model = disk("sda");
    model.productName = forged;
    // For the USB maker the forged text is the vendor half, so " Box" from the product follows it
    // in the enclosure name.
    const Case cases[] = {
        {"disk model", model, {}, [](const DiskInfo& d) { return d.productName; }, clean},
        {"USB maker",
         usbDisk({forged, "Box", 0}, {std::nullopt, "Hub", 9}),
         {},
         [](const DiskInfo& d) { return d.usbEnclosureName; },
         clean + " Box"},
        {"USB product",
         usbDisk({std::nullopt, forged, 0}, {std::nullopt, "Hub", 9}),
         {},
         [](const DiskInfo& d) { return d.usbEnclosureName; },
         clean},
        {"USB hub",
         usbDisk({"Acme", "Box", 0}, {std::nullopt, forged, 9}),
         {},
         [](const DiskInfo& d) { return d.usbHubName; },
         clean},
        {"volume name",
         disk("sda"),
         {{forged, {"sda"}}},
         [](const DiskInfo& d) {
             return d.volumeNames.empty() ? std::nullopt
                                          : std::optional<std::string>(d.volumeNames[0]);
         },
         clean},
    };
    for (const Case& c : cases) {
        FakeDatabase db;
        db.disks = {c.facts};
        db.volumes = c.volumes;
        const auto disks = scan(db);
        ASSERT_EQ(disks.size(), 1u) << c.source;
        const auto value = c.field(disks[0]);
        EXPECT_EQ(value, c.expected) << c.source;
    }

    // A name that is nothing but controls is no name, and two names that clean to the same text
    // are one volume.
    FakeDatabase db;
    db.disks = {disk("sda")};
    // The first name comes out empty and is skipped; "Data\n" and "Data\t" both come out as "Data"
    // and merge into one entry.
    db.volumes = {{"\n\x1b\u202e", {"sda"}}, {"Data\n", {"sda"}}, {"Data\t", {"sda"}}};
    EXPECT_EQ(scan(db).at(0).volumeNames, (std::vector<std::string>{"Data"}));
}

// loop0 is excluded and never read. USB with External maps to Connection::usb, and PCI-Express
// with External maps to externalPCIe. Neither is built-in, so nvme1n1 sorts before sdb by name
// although it was read second, and its reading still carries call number 2.
TEST(DiskScanner, ReadsHealthOncePerListedDiskWithItsConnection) {
    FakeDatabase db;
    WholeDiskFacts usb = disk("sdb", "USB", "External");
    WholeDiskFacts tb = disk("nvme1n1", "PCI-Express", "External");
    tb.healthSource = "/dev/nvme1";
    db.disks = {usb, disk("loop0", "Virtual Interface", "File"), tb};
    RecordingReader reader;
    std::map<std::string, std::string> sources;
    const auto disks = DiskScanner::scan(db, reader.reader(), &sources);
    ASSERT_EQ(reader.calls.size(), 2u);
    EXPECT_EQ(reader.calls[0].source, std::nullopt);
    EXPECT_EQ(reader.calls[0].connection, Connection::usb());
    EXPECT_EQ(reader.calls[1].source, std::optional<std::string>("/dev/nvme1"));
    EXPECT_EQ(reader.calls[1].connection, Connection::externalPCIe());
    EXPECT_EQ(sources, (std::map<std::string, std::string>{{"nvme1n1", "/dev/nvme1"}}));
    // Each disk keeps its own outcome through the sort.
    ASSERT_EQ(names(disks), (std::vector<std::string>{"nvme1n1", "sdb"}));
    EXPECT_EQ(disks[0].outcome.reading()->powerOnHours.low, 2u);
    EXPECT_EQ(disks[1].outcome.reading()->powerOnHours.low, 1u);
}

// Disks are read at once: the first disk's read waits until the last one has been answered, which
// a scan that reads one disk after another never gets to (the wait gives up after a while so
// such a scan fails instead of hanging). Each disk keeps its own outcome, in the scan's order.
TEST(DiskScanner, ASlowDiskDoesNotHoldUpTheOthers) {
    FakeDatabase db;
    for (const char* name : {"sda", "sdb", "sdc"}) {
        WholeDiskFacts f = disk(name);
        f.healthSource = std::string("/dev/") + name;
        db.disks.push_back(f);
    }
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> answered;
    bool slowSawTheOthers = false;
    const DiskScanner::HealthReader reader = [&](const std::optional<std::string>& source,
                                                 const Connection&) {
        std::unique_lock guard(lock);
        // The sda read waits up to 20 seconds for both other disks to answer. If reads ran one
        // after another, sdb and sdc would not start until it returned, so the wait would time out
        // and leave slowSawTheOthers false.
        if (*source == "/dev/sda") {
            slowSawTheOthers = changed.wait_for(guard, std::chrono::seconds(20), [&] {
                return answered.count("/dev/sdb") && answered.count("/dev/sdc");
            });
            return ReadOutcome::unreadable(UnreadableReason::timedOut());
        }
        answered.insert(*source);
        changed.notify_all();
        SMARTReading r;
        // sdb gets 2 and sdc gets 3, from the last letter of the source, so each outcome can be
        // matched to its disk after the scan.
        r.powerOnHours = {source->back() == 'b' ? 2u : 3u, 0};
        return ReadOutcome::read(r);
    };
    const auto disks = DiskScanner::scan(db, reader);
    EXPECT_TRUE(slowSawTheOthers) << "the other disks waited for the slow one";
    ASSERT_EQ(names(disks), (std::vector<std::string>{"sda", "sdb", "sdc"}));
    EXPECT_EQ(disks[0].outcome, ReadOutcome::unreadable(UnreadableReason::timedOut()));
    EXPECT_EQ(disks[1].outcome.reading()->powerOnHours.low, 2u);
    EXPECT_EQ(disks[2].outcome.reading()->powerOnHours.low, 3u);
}

// Saves a variable's value on construction and restores it on destruction, or unsets it if it was
// absent. name_ keeps only the pointer, so it must point to a string that outlives the guard.
class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Built-in disks come first: nvme2n1, nvme10n1 and zeta. Names then compare by numeric runs and
// without case, so nvme2n1 precedes nvme10n1, and sdb2, SDB3, sdb10 follow in that order. sda has
// no location and so is not built-in; it sorts after zeta.
TEST(DiskScanner, BuiltInFirstThenNumericCaseInsensitiveOrder) {
    FakeDatabase db;
    db.disks = {disk("sdb10", "USB", std::nullopt),
                disk("sdb2", "USB", std::nullopt),
                disk("zeta", "SATA", "Internal"),
                disk("SDB3", "USB", std::nullopt),
                disk("nvme10n1", "PCI-Express", "Internal"),
                disk("nvme2n1", "PCI-Express", "Internal"),
                disk("sda", "SATA", std::nullopt)};
    const std::vector<std::string> expected = {"nvme2n1", "nvme10n1", "zeta", "sda",
                                               "sdb2",    "SDB3",     "sdb10"};
    // LC_COLLATE is unset so only LC_ALL and LANG vary, and the order must be identical under
    // every locale tried, including an empty one.
    EnvGuard all("LC_ALL"), collate("LC_COLLATE"), lang("LANG");
    unsetenv("LC_COLLATE");
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", ""}) {
        setenv("LC_ALL", locale, 1);
        setenv("LANG", locale, 1);
        EXPECT_EQ(names(scan(db)), expected) << "LC_ALL=" << locale;
    }
}

TEST(DiskScanner, EqualNamesKeepTheDatabaseOrder) {
    // Case alone does not order two names, so they stay as the database gave them.
    std::vector<DiskInfo> disks(3);
    disks[0].bsdName = "disk";
    disks[1].bsdName = "DISK";
    disks[2].bsdName = "Disk";
    for (const char* locale : {"", "en_US"}) {
        auto sorted = disks;
        DiskScanner::sortDisks(sorted, locale);
        EXPECT_EQ(names(sorted), (std::vector<std::string>{"disk", "DISK", "Disk"})) << locale;
    }
}

TEST(DiskScanner, CollationLocaleFromEnvironment) {
    EnvGuard all("LC_ALL"), collate("LC_COLLATE"), lang("LANG");
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        const char* expected;
    };
    // An empty setting, C, POSIX or C.UTF-8 gives an empty result. Otherwise LC_ALL wins over
    // LC_COLLATE, which wins over LANG, and the codeset and modifier are dropped, e.g.
    // "de_DE.UTF-8@euro" gives "de_DE".
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {"C", "", "de_DE.UTF-8", ""},
        {"", "", "POSIX", ""},
        {"", "", "C.UTF-8", ""},
        {"", "sv_SE.UTF-8", "de_DE.UTF-8", "sv_SE"},
        {"ja_JP.UTF-8", "sv_SE", "de_DE", "ja_JP"},
        {"", "", "de_DE.UTF-8@euro", "de_DE"},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.all, 1);
        setenv("LC_COLLATE", c.collate, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(DiskScanner::collationLocale(), c.expected)
            << c.all << "|" << c.collate << "|" << c.lang;
    }
}

TEST(DiskScanner, EmptyDatabaseGivesEmptyList) {
    FakeDatabase db;
    // No disks means no reads and an empty list, not an error.
    EXPECT_TRUE(scan(db).empty());
}

}  // namespace
}  // namespace quenwick
