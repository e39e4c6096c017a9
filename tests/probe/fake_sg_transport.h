// A fake SG_IO transport for the ATA probe: a scripted disk that answers each ATA
// PASS-THROUGH command, and a record of what the probe sent.
#pragma once

#include <scsi/sg.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ata_page_fixture.h"
#include "probe/ata_probe.h"

namespace quenwick::testing {

using Cdb = std::array<std::uint8_t, 16>;

struct SgAnswer {
    int ioctlResult = 0;  // < 0: -errno, nothing else happens
    std::uint8_t scsiStatus = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    std::vector<std::uint8_t> sense;
    std::optional<Page> data;  // copied into the buffer of a data-in command
};

// libata's answer to a CK_COND command: RECOVERED ERROR, 00h/1Dh, ATA Status Return descriptor.
inline SgAnswer registers(std::uint8_t count, std::uint8_t mid, std::uint8_t high) {
    return SgAnswer{0,
                    0x02,
                    0,
                    0x08,
                    {0x72, 0x01, 0x00,  0x1d, 0, 0, 0,   0x0e, 0x09, 0x0c, 0,
                     0,    0,    count, 0,    0, 0, mid, 0,    high, 0,    0x50},
                    std::nullopt};
}

// The drive aborted the command: fixed sense, ABORTED COMMAND, resid 0, buffer untouched.
inline SgAnswer aborted() {
    return SgAnswer{0,
                    0x02,
                    0,
                    0x08,
                    {0x70, 0x00, 0x0b, 0, 0, 0, 0, 0x0a, 0x04, 0x41, 0, 0x01, 0, 0, 0, 0, 0, 0x04},
                    std::nullopt};
}

// What a USB bridge without ATA pass-through says: ILLEGAL REQUEST, invalid opcode.
inline SgAnswer illegalRequest() {
    return SgAnswer{0,
                    0x02,
                    0,
                    0x08,
                    {0x70, 0x00, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0},
                    std::nullopt};
}

inline SgAnswer dataIn(const Page& page) {
    return SgAnswer{0, 0, 0, 0, {}, page};
}

// The QEMU guest's SATA disk, as measured: active, SMART on, status passed, self-test log.
inline SgAnswer qemuDisk(const Cdb& cdb) {
    const std::uint8_t command = cdb[14], feature = cdb[4];
    if (command == 0xE5) return registers(0xFF, 0, 0);
    if (command == 0xEC) return dataIn(ataPage("qemu-7.2-identify.hex"));
    if (command == 0xB0 && feature == 0xD0) return dataIn(ataPage("qemu-7.2-smart-data.hex"));
    if (command == 0xB0 && feature == 0xD1) return dataIn(ataPage("qemu-7.2-smart-thresh.hex"));
    if (command == 0xB0 && feature == 0xDA) return registers(0, 0x4F, 0xC2);
    if (command == 0xB0 && feature == 0xD5 && cdb[8] == 0x06)
        return dataIn(ataPage("qemu-7.2-selftest-log-before.hex"));
    return aborted();
}

struct FakeSgTransport {
    int openResult = 9;
    std::function<SgAnswer(const Cdb&)> disk = qemuDisk;
    // A bridge that knows only ATA PASS-THROUGH (12): ILLEGAL REQUEST for every 16-byte CDB.
    bool only12 = false;

    std::vector<std::string> opened;
    std::vector<int> closed;
    std::vector<Cdb> cdbs;  // 12-byte CDBs recorded in the 16-byte layout
    std::vector<unsigned> cdbLengths;
    std::vector<int> directions;
    std::vector<unsigned> lengths;
    std::vector<unsigned> timeouts;
    std::vector<unsigned> senseRoom;

    qw_ata_transport table() {
        return qw_ata_transport{this, &FakeSgTransport::open, &FakeSgTransport::ioctl,
                                &FakeSgTransport::close};
    }

  private:
    static FakeSgTransport& self(void* c) { return *static_cast<FakeSgTransport*>(c); }
    static int open(void* c, const char* path) {
        self(c).opened.emplace_back(path);
        return self(c).openResult;
    }
    static int ioctl(void* c, int, unsigned long request, void* argument) {
        auto& t = self(c);
        if (request != SG_IO) return -ENOTTY;
        auto* hdr = static_cast<sg_io_hdr_t*>(argument);
        if (hdr->interface_id != 'S' || (hdr->cmd_len != 16 && hdr->cmd_len != 12)) return -EINVAL;
        Cdb cdb{};
        const auto* sent = static_cast<const std::uint8_t*>(hdr->cmdp);
        if (hdr->cmd_len == 16) {
            std::memcpy(cdb.data(), sent, 16);
        } else {
            if (sent[0] != 0xA1) return -EINVAL;
            cdb = Cdb{0x85,    sent[1], sent[2], 0, sent[3], 0,       sent[4], 0,
                      sent[5], 0,       sent[6], 0, sent[7], sent[8], sent[9], sent[11]};
        }
        t.cdbs.push_back(cdb);
        t.cdbLengths.push_back(hdr->cmd_len);
        t.directions.push_back(hdr->dxfer_direction);
        t.lengths.push_back(hdr->dxfer_len);
        t.timeouts.push_back(hdr->timeout);
        t.senseRoom.push_back(hdr->mx_sb_len);
        const SgAnswer a = t.only12 && hdr->cmd_len == 16 ? illegalRequest() : t.disk(cdb);
        if (a.ioctlResult < 0) return a.ioctlResult;
        hdr->status = a.scsiStatus;
        hdr->masked_status = a.scsiStatus >> 1;
        hdr->host_status = a.hostStatus;
        hdr->driver_status = a.driverStatus;
        hdr->resid = 0;
        const std::size_t n = std::min<std::size_t>(a.sense.size(), hdr->mx_sb_len);
        if (n != 0) std::memcpy(hdr->sbp, a.sense.data(), n);
        hdr->sb_len_wr = static_cast<unsigned char>(n);
        if (a.data && hdr->dxfer_direction == SG_DXFER_FROM_DEV && hdr->dxfer_len == 512)
            std::memcpy(hdr->dxferp, a.data->data(), 512);
        return 0;
    }
    static void close(void* c, int fd) { self(c).closed.push_back(fd); }
};

}  // namespace quenwick::testing
