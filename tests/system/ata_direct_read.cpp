// Test-only program for the system test, run as root inside the guest:
//   ata_direct_read read NAME       the ATA pages of /dev/NAME read directly, printed as the
//                                   helper prints them, then the decoded reading on one line
//   ata_direct_read smart-off NAME  sends SMART DISABLE OPERATIONS, so that the test can see the
//                                   SMART-off reason (the application never sends it)
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    std::fputs("usage: ata_direct_read read|smart-off NAME\n", stderr);
    return 2;
}
