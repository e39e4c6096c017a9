// Test-only program for the system test, run as root inside the guest:
//   ata_direct_read read NAME       the ATA pages of /dev/NAME read directly, printed as the
//                                   helper prints them, then the decoded reading on one line
//   ata_direct_read smart-off NAME  sends SMART DISABLE OPERATIONS, so that the test can see the
//                                   SMART-off reason (the application never sends it)
//   ata_direct_read self-tests NAME the disk's own self-test log, on one line: how many entries
//                                   it holds and what the newest one says, so that the test
//                                   learns from the disk, not from our exit status, whether a
//                                   self-test was started
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/health/read_health.h"
#include "probe/ata_probe.h"
#include "probe/helper_protocol.h"

namespace {

const char* statusWord(quenwick::AtaSmartStatus s) {
    switch (s) {
        case quenwick::AtaSmartStatus::passed:
            return "passed";
        case quenwick::AtaSmartStatus::failing:
            return "failing";
        case quenwick::AtaSmartStatus::unknown:
            break;
    }
    return "unknown";
}

int readDisk(const std::string& name) {
    static qw_ata_pages pages;
    static char line[QW_HELPER_ATA_LINE_MAX];
    std::int32_t status = 0;
    const int code =
        qw_ata_read_pages(qw_ata_linux_transport(), ("/dev/" + name).c_str(), &pages, &status);
    std::fwrite(line, 1,
                qw_helper_format_ata_line(line, sizeof line, name.c_str(), code, status, &pages),
                stdout);
    const auto outcome =
        quenwick::DiskScanner::ataOutcomeFrom(code, pages, status, quenwick::Connection::builtIn());
    if (const auto* r = outcome.ataReading()) {
        std::printf("model=%s status=%s attributes=", r->model.c_str(), statusWord(r->status));
        for (const auto& a : r->attributes) std::printf("%u,", a.id);
        std::printf("\n");
    } else {
        std::printf("unreadable\n");
    }
    return 0;
}

// "entries N newest TEST RESULT": TEST short, extended or the log's type byte in hex; RESULT
// passed or "status S" (bits 7:4 of the status byte); "newest -" while the log names none.
int selfTests(const std::string& name) {
    static qw_ata_pages pages;
    std::int32_t status = 0;
    const int code =
        qw_ata_read_pages(qw_ata_linux_transport(), ("/dev/" + name).c_str(), &pages, &status);
    if (code != QW_ATA_OK || (pages.present & QW_ATA_HAS_SELFTEST_LOG) == 0) {
        std::printf("no self-test log (code %d, status %d)\n", code, static_cast<int>(status));
        return 1;
    }
    constexpr int kEntries = 21, kEntrySize = 24, kFirst = 2, kNewest = 508;
    const std::uint8_t* log = pages.selftest_log;
    int entries = 0;
    for (int i = 0; i < kEntries; ++i) {
        const std::uint8_t* e = log + kFirst + i * kEntrySize;
        for (int b = 0; b < kEntrySize; ++b) {
            if (e[b] != 0) {
                ++entries;
                break;
            }
        }
    }
    const int newest = log[kNewest];
    if (newest == 0 || newest > kEntries) {
        std::printf("entries %d newest %s\n", entries, newest == 0 ? "-" : "out-of-range");
        return 0;
    }
    const std::uint8_t* e = log + kFirst + (newest - 1) * kEntrySize;
    std::string test = e[0] == 1 ? "short" : e[0] == 2 ? "extended" : "";
    if (test.empty()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x", e[0]);
        test = hex;
    }
    const int result = e[1] >> 4;
    if (result == 0)
        std::printf("entries %d newest %s passed\n", entries, test.c_str());
    else
        std::printf("entries %d newest %s status %d\n", entries, test.c_str(), result);
    return 0;
}

int smartOff(const std::string& name) {
    const int fd = open(("/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return 1;
    unsigned char cdb[16] = {0x85, 0x06, 0x20, 0, 0xD9, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
    unsigned char sense[32] = {};
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.cmdp = cdb;
    hdr.cmd_len = sizeof cdb;
    hdr.sbp = sense;
    hdr.mx_sb_len = sizeof sense;
    hdr.dxfer_direction = SG_DXFER_NONE;
    hdr.timeout = 10000;
    const int rc = ioctl(fd, SG_IO, &hdr);
    close(fd);
    return rc == 0 && (sense[1] & 0x0F) <= 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return readDisk(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "smart-off") == 0) return smartOff(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "self-tests") == 0) return selfTests(argv[2]);
    std::fputs("usage: ata_direct_read read|smart-off|self-tests NAME\n", stderr);
    return 2;
}
