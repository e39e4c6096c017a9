/*
 * Tests the functions that derive machine facts from a given root directory. Each test builds a
 * fake tree of os-release, /proc and /sys files under a fresh temporary root. It then checks what
 * osName, kernelVersion, kernelRelease, hostName, machineModel and systemDescription produce,
 * including the fallbacks when files are missing and the cleaning of control characters and bytes
 * that are not valid UTF-8.
 */
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quenwick::platform {
namespace {

class SystemFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The root combines the run's random seed with the test name, so each test gets its own
        // directory. It is emptied before use in case an earlier run left files behind.
        root_ = std::filesystem::temp_directory_path() /
                ("qw-facts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Creates any parent directories and writes in binary mode, so text with embedded NUL bytes
    // reaches the file exactly.
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
    }
    std::filesystem::path root_;
};

TEST_F(SystemFactsTest, DebianDescription) {
    write("etc/os-release",
          "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    write("proc/sys/kernel/osrelease", "6.1.0-58-amd64\n");
    // The pretty name comes first, then ", Linux " and the kernel version cut to three numbers:
    // "6.1.0-58-amd64" gives 6.1.0.
    EXPECT_EQ(systemDescription(root_), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
}

TEST_F(SystemFactsTest, FallbacksForNamesAndVersions) {
    // With no os-release file, the name falls back to "Linux". /usr/lib/os-release is read when
    // /etc has none, and single quotes around the value are removed.
    EXPECT_EQ(osName(root_), "Linux");
    write("usr/lib/os-release", "NAME='Arch Linux'\n");
    EXPECT_EQ(osName(root_), "Arch Linux");
    write("proc/sys/kernel/osrelease", "6.12\n");
    EXPECT_EQ(kernelVersion(root_), "6.12.0");
    write("proc/sys/kernel/osrelease", "5.15.167.4-microsoft-standard-WSL2\n");
    EXPECT_EQ(kernelVersion(root_), "5.15.167");
}

// What the report header, the JSON and the metrics' labels show of the machine passes the same
// cleaning as the disks' names: no line break or escape code of firmware or a config file
// reaches a terminal.
TEST_F(SystemFactsTest, NamesFromTheSystemAreCleaned) {
    write("etc/os-release", "PRETTY_NAME=\"Debian\x1b]0;owned\x07 12\rHealthy\"\n");
    write("proc/sys/kernel/osrelease", "6.1.0\x1b[8m-amd64\n");
    write("proc/sys/kernel/hostname",
          "host\x9b"
          "2J\n");
    write("sys/class/dmi/id/sys_vendor", "Acme\r\n");
    write("sys/class/dmi/id/product_name", "Box\u202e 9000\n");
    // In the expected results, escape, bell and carriage return characters leave at most one space
    // between words while the printable text around them stays. The trailing newline is dropped.
    EXPECT_EQ(osName(root_), "Debian ]0;owned 12 Healthy");
    EXPECT_EQ(kernelRelease(root_), "6.1.0 [8m-amd64");
    // The lone byte 0x9b is not valid UTF-8 and is expected to come out as U+FFFD.
    EXPECT_EQ(hostName(root_), "host\uFFFD2J");
    EXPECT_EQ(machineModel(root_), "Acme Box 9000");
    // Once the DMI vendor and product clean down to nothing, machineModel falls back to the
    // device-tree model and drops its trailing NUL.
    write("sys/class/dmi/id/sys_vendor", "\x1b\x07");
    write("sys/class/dmi/id/product_name", "\r\n");
    write("proc/device-tree/model", std::string("Pi\x1b[2J 4\0", 9));
    EXPECT_EQ(machineModel(root_), "Pi [2J 4");
}

TEST_F(SystemFactsTest, MachineModel) {
    // With no source at all, "?" is returned. A device-tree model is used when no DMI files exist,
    // and DMI vendor and product, joined by a space, take precedence once both are present.
    EXPECT_EQ(machineModel(root_), "?");
    write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(machineModel(root_), "Raspberry Pi 4 Model B Rev 1.4");
    write("sys/class/dmi/id/sys_vendor", "LENOVO\n");
    write("sys/class/dmi/id/product_name", "21CB\n");
    EXPECT_EQ(machineModel(root_), "LENOVO 21CB");
}

}  // namespace
}  // namespace quenwick::platform
