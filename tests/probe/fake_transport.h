// A fake NVMe transport: records what the probe opens, sends and closes, and answers with
// prepared results and a prepared page.
#pragma once

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "probe/smart_probe.h"

namespace quenwick::testing {

struct FakeTransport {
    // What open answers: a descriptor or -errno.
    int openResult = 7;
    // What each ioctl answers, in order (0 = success, > 0 NVMe status, < 0 -errno); when the
    // queue is empty, 0.
    std::deque<int> ioctlResults;
    // Copied into the command's buffer when an ioctl succeeds: `page` for a 512-byte buffer,
    // `selfTestLog` for the Device Self-test log's 564 bytes.
    Page page{};
    std::array<std::uint8_t, QW_NVME_SELFTEST_LOG_SIZE> selfTestLog{};
    std::array<std::uint8_t, 4096> identify{};  // Identify Controller

    std::vector<std::string> opened;
    std::vector<int> closed;
    std::vector<unsigned long> requests;
    std::vector<nvme_passthru_cmd64> commands64;
    std::vector<nvme_passthru_cmd> commands32;
    // The buffer contents when each ioctl arrived (the probe must zero-fill it).
    std::vector<Page> buffersSeen;

    qw_nvme_transport table() {
        return qw_nvme_transport{this, &FakeTransport::open, &FakeTransport::ioctl,
                                 &FakeTransport::close};
    }

  private:
    static FakeTransport& self(void* c) { return *static_cast<FakeTransport*>(c); }
    static int open(void* c, const char* path) {
        self(c).opened.emplace_back(path);
        return self(c).openResult;
    }
    static int ioctl(void* c, int, unsigned long request, void* argument) {
        auto& t = self(c);
        t.requests.push_back(request);
        std::uint64_t addr = 0;
        std::uint32_t len = 0;
        if (request == NVME_IOCTL_ADMIN64_CMD) {
            auto* cmd = static_cast<nvme_passthru_cmd64*>(argument);
            t.commands64.push_back(*cmd);
            addr = cmd->addr;
            len = cmd->data_len;
        } else if (request == NVME_IOCTL_ADMIN_CMD) {
            auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
            t.commands32.push_back(*cmd);
            addr = cmd->addr;
            len = cmd->data_len;
        }
        auto* buffer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(addr));
        Page seen{};
        if (buffer && len == seen.size()) std::memcpy(seen.data(), buffer, seen.size());
        t.buffersSeen.push_back(seen);
        int rc = 0;
        if (!t.ioctlResults.empty()) {
            rc = t.ioctlResults.front();
            t.ioctlResults.pop_front();
        }
        if (rc == 0 && buffer && len == t.page.size()) std::memcpy(buffer, t.page.data(), len);
        if (rc == 0 && buffer && len == t.selfTestLog.size())
            std::memcpy(buffer, t.selfTestLog.data(), len);
        if (rc == 0 && buffer && len == t.identify.size())
            std::memcpy(buffer, t.identify.data(), len);
        return rc;
    }
    static void close(void* c, int fd) { self(c).closed.push_back(fd); }
};

}  // namespace quenwick::testing
