// The helper's run over all its names with fake disks: the disks are read at once, a disk that
// does not answer costs only its own line, and the deadline counts commands.
#include "helper/helper_run.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "../probe/fake_sg_transport.h"
#include "../probe/fake_transport.h"
#include "platform/helper_client.h"
#include "probe/helper_protocol.h"

namespace quenwick::testing {
namespace {

// Fake disks by name; every other name's node is missing. The clock is the test's.
struct FakeSource {
    std::map<std::string, FakeSgTransport*> disks;
    std::map<std::string, FakeTransport*> controllers;
    std::atomic<std::uint64_t> clockMs{1000};

    qw_helper_source table() { return qw_helper_source{this, openAta, openNvme, nullptr, now}; }

  private:
    static FakeSource& self(void* c) { return *static_cast<FakeSource*>(c); }
    static int openAta(void* c, const char* name, char* node, std::size_t cap,
                       qw_ata_transport* transport) {
        const auto disk = self(c).disks.find(name);
        if (disk == self(c).disks.end()) return ENOENT;
        std::snprintf(node, cap, "/dev/%s", name);
        *transport = disk->second->table();
        return 0;
    }
    static int openNvme(void* c, const char* name, char* node, std::size_t cap,
                        qw_nvme_transport* transport) {
        const auto controller = self(c).controllers.find(name);
        if (controller == self(c).controllers.end()) return ENOENT;
        std::snprintf(node, cap, "/dev/%s", name);
        *transport = controller->second->table();
        return 0;
    }
    static std::uint64_t now(void* c) { return self(c).clockMs.load(); }
};

// The SCSI host's answer to a command that timed out (DID_TIME_OUT).
SgAnswer timedOut() {
    SgAnswer a;
    a.hostStatus = 0x03;
    return a;
}

// The line of `name` in `output` with its newline, or empty while there is none.
std::string lineOf(const std::string& output, const std::string& name) {
    const std::size_t at = output.starts_with(name + " ") ? 0 : output.find("\n" + name + " ");
    if (at == std::string::npos) return {};
    const std::size_t from = at == 0 ? 0 : at + 1;
    const std::size_t end = output.find('\n', from);
    if (end == std::string::npos) return {};
    return output.substr(from, end + 1 - from);
}

// What arrives on `fd` until the line of `name` is complete or the writer has closed; the wait
// gives up after a few seconds, so that a run that never prints it fails instead of hanging.
std::string readUntilLine(int fd, const std::string& name) {
    std::string text;
    for (int tries = 0; tries < 200 && lineOf(text, name).empty(); ++tries) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(HelperRun, ADiskThatDoesNotAnswerCostsOnlyItsOwnLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FILE* out = ::fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);

    // sda is asked first, and answers its first command only once sdb's whole line has been
    // printed: a helper that reads one disk after another never prints it, and sda gives up.
    std::string seenBySda;
    FakeSgTransport sda;
    sda.disk = [&](const Cdb&) {
        seenBySda = readUntilLine(fds[0], "sdb");
        return timedOut();
    };
    FakeSgTransport sdb;
    FakeSource source;
    source.disks = {{"sda", &sda}, {"sdb", &sdb}};
    const qw_helper_source table = source.table();
    const char* names[] = {"sda", "sdb", "nvme0"};
    EXPECT_EQ(qw_helper_read_all(&table, 3, names, out), 0);
    std::fclose(out);
    std::string rest;  // the run is over and its end of the pipe closed: read to the end
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        rest.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);

    ASSERT_TRUE(lineOf(seenBySda, "sdb").starts_with("sdb 0 0 passed "))
        << "sdb's line had not arrived while sda was blocked";
    const std::string output = seenBySda + rest;
    const auto lines = platform::parseHelperOutput(output);
    ASSERT_EQ(lines.size(), 3u) << output.substr(0, 200);
    EXPECT_EQ(lines.at("sdb").code, QW_ATA_OK);
    EXPECT_EQ(lines.at("sdb").ata->smartStatus, QW_ATA_STATUS_PASSED);
    // The disk that did not answer has its own reason and was sent nothing more.
    EXPECT_EQ(lineOf(output, "sda"), "sda 3 110 -\n");
    EXPECT_EQ(sda.cdbs.size(), 1u);
    EXPECT_EQ(sda.closed, std::vector<int>{9});
    EXPECT_EQ(lineOf(output, "nvme0"), "nvme0 2 2 -\n");
    EXPECT_EQ(sdb.cdbs.size(), 6u);
}

// The self-test log travels beside the health log of the same controller; one the controller
// refuses leaves the health log standing.
TEST(HelperRun, NvmeLinesCarryTheSelfTestLog) {
    FakeTransport nvme0;
    nvme0.page[1] = 0x3C;  // 316 K
    nvme0.page[2] = 0x01;
    nvme0.selfTestLog[0] = 0x02;  // an extended test at 40 %
    nvme0.selfTestLog[1] = 40;
    FakeTransport nvme1;
    nvme1.ioctlResults = {0, 0x0109};  // Invalid Log Page
    FakeTransport nvme2;
    nvme2.ioctlResults = {-EIO};
    FakeSource source;
    source.controllers = {{"nvme0", &nvme0}, {"nvme1", &nvme1}, {"nvme2", &nvme2}};
    const qw_helper_source table = source.table();
    const char* names[] = {"nvme0", "nvme1", "nvme2"};
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qw_helper_read_all(&table, 3, names, out), 0);
    std::fclose(out);
    const std::string output(text, size);
    std::free(text);

    const auto lines = platform::parseHelperOutput(output);
    ASSERT_EQ(lines.size(), 3u) << output.substr(0, 200);
    EXPECT_EQ(lines.at("nvme0").page, nvme0.page);
    EXPECT_EQ(lines.at("nvme0").selfTest, nvme0.selfTestLog);
    EXPECT_EQ(nvme0.commands64.size(), 2u);
    EXPECT_EQ(nvme0.commands64[1].cdw10 & 0xFF, 0x06u);
    EXPECT_EQ(lines.at("nvme1").page, nvme1.page);
    EXPECT_EQ(lines.at("nvme1").selfTest, std::nullopt);
    EXPECT_EQ(lineOf(output, "nvme2"), "nvme2 3 5 -\n");
    EXPECT_EQ(nvme2.commands64.size(), 1u) << "no self-test log after a failed health log";
}

// One disk whose IDENTIFY answer comes `elapsedMs` after the run began: each later command is
// sent only when its own time limit still fits before the deadline.
TEST(HelperRun, TheDeadlineCountsCommands) {
    struct Case {
        const char* name;
        std::uint64_t elapsedMs;
        bool failing;  // RETURN STATUS says failing
        std::size_t commandsSent;
        const char* line;  // the line's start
    };
    const Case cases[] = {
        {"at once", 0, false, 6, "sda 0 0 passed "},
        {"a data command just fits", QW_HELPER_DEADLINE_MS - QW_ATA_DATA_TIMEOUT_MS, false, 6,
         "sda 0 0 passed "},
        {"a data command no longer fits", QW_HELPER_DEADLINE_MS - QW_ATA_DATA_TIMEOUT_MS + 1, false,
         3, "sda 3 110 -"},
        {"the drive's own verdict is kept", QW_HELPER_DEADLINE_MS - QW_ATA_DATA_TIMEOUT_MS + 1,
         true, 3, "sda 0 0 failing "},
        {"RETURN STATUS no longer fits", QW_HELPER_DEADLINE_MS - QW_ATA_TIMEOUT_MS + 1, false, 2,
         "sda 3 110 -"},
    };
    for (const Case& c : cases) {
        FakeSource source;
        FakeSgTransport sda;
        sda.disk = [&](const Cdb& cdb) {
            if (cdb[14] == 0xEC) source.clockMs += c.elapsedMs;
            if (c.failing && cdb[14] == 0xB0 && cdb[4] == 0xDA) return registers(0, 0xF4, 0x2C);
            return qemuDisk(cdb);
        };
        source.disks = {{"sda", &sda}};
        const qw_helper_source table = source.table();
        char* text = nullptr;
        std::size_t size = 0;
        FILE* out = ::open_memstream(&text, &size);
        ASSERT_NE(out, nullptr);
        const char* names[] = {"sda"};
        EXPECT_EQ(qw_helper_read_all(&table, 1, names, out), 0) << c.name;
        std::fclose(out);
        const std::string output(text, size);
        std::free(text);
        EXPECT_EQ(sda.cdbs.size(), c.commandsSent) << c.name;
        EXPECT_TRUE(output.starts_with(c.line)) << c.name << ": " << output.substr(0, 60);
    }
}

}  // namespace
}  // namespace quenwick::testing
