#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system_scan.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace quenwick::platform {
namespace {

// A root with the disk sdb (8:16) in sysfs; udevd's control socket and entry as asked.
class Root {
  public:
    explicit Root(bool udevd) {
        char pattern[] = "/tmp/quenwick-udev-wait-XXXXXX";
        path_ = ::mkdtemp(pattern);
        fs::create_directories(path_ / "sys/block/sdb");
        std::ofstream(path_ / "sys/block/sdb/dev") << "8:16\n";
        fs::create_directories(path_ / "run/udev/data");
        if (udevd) std::ofstream(path_ / "run/udev/control");
    }
    ~Root() { fs::remove_all(path_); }
    fs::path entry() const { return path_ / "run/udev/data/b8:16"; }
    std::string root() const { return path_.string(); }

  private:
    fs::path path_;
};

TEST(UdevWait, AnAddedDiskIsReadOnceUdevdHasWrittenItsEntry) {
    Root root(true);
    std::thread udevd([&] {
        std::this_thread::sleep_for(100ms);
        std::ofstream(root.entry()) << "E:ID_ATA=1\n";
    });
    // The longest wait is far off: it returns because the entry came.
    waitForUdevEntries({"sdb"}, 60s, root.root());
    const bool written = fs::exists(root.entry());
    udevd.join();
    EXPECT_TRUE(written);
}

TEST(UdevWait, NothingToWaitForReturnsAtOnce) {
    // Without udevd nobody writes entries; a disk that went has no number; names that are no
    // disk's name are not looked up outside sysfs.
    struct Case {
        bool udevd;
        std::string name;
    };
    for (const Case& c : {Case{false, "sdb"}, Case{true, "sdc"}, Case{true, ".."},
                          Case{true, "../block/sdb"}, Case{true, ""}}) {
        Root root(c.udevd);
        const auto started = std::chrono::steady_clock::now();
        // A wrong wait runs into the two-minute limit; a right one returns at once.
        waitForUdevEntries({c.name}, 120s, root.root());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << c.name;
    }
}

}  // namespace
}  // namespace quenwick::platform
