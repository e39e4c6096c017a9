// What an ATA disk, or a USB bridge in front of it, sends back is outside data: the sense
// parser, the probe's command sequence and the page decoders must take any bytes without
// crashing, reading out of bounds, or turning garbage into a reading.
#include <scsi/sg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/health/ata_pages.h"
#include "fuzz_support.h"
#include "probe/ata_probe.h"
#include "probe/ata_sense.h"

using namespace quenwick;
using fuzz::check;

namespace {

// The read-only list: CHECK POWER MODE, IDENTIFY, SMART READ DATA / READ THRESHOLDS / RETURN
// STATUS / READ LOG of the self-test log (with the SMART signature 4Fh/C2h), READ LOG EXT of the
// log directory and Device Statistics. Nothing that writes, starts a test or changes a setting.
bool allowed(const std::uint8_t* cdb) {
    const std::uint8_t command = cdb[14], feature = cdb[4], logAddress = cdb[8];
    switch (command) {
        case 0xE5:
        case 0xEC:
            return feature == 0;
        case 0xB0:
            if (cdb[10] != 0x4F || cdb[12] != 0xC2) return false;
            return feature == 0xD0 || feature == 0xD1 || feature == 0xDA ||
                   (feature == 0xD5 && logAddress == 0x06);
        case 0x2F:
            return feature == 0 && (logAddress == 0x00 || logAddress == 0x04);
        default:
            return false;
    }
}

// A disk whose every answer is taken from the input: one control byte picks the SCSI status
// and whether sense comes back, then the sense bytes and the data.
struct InputDisk {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    int commands = 0;
    bool failedInTransit = false;  // an answer was a timeout or a transport error
    std::uint8_t lastCommand = 0;

    std::uint8_t next() { return at < size ? data[at++] : 0; }
    void fill(std::uint8_t* out, std::size_t n) {
        const std::size_t take = std::min(n, size - std::min(at, size));
        std::memcpy(out, data + at, take);
        std::memset(out + take, 0, n - take);
        at += take;
    }

    static int open(void*, const char*) { return 3; }
    static void close(void*, int) {}
    static int ioctl(void* context, int, unsigned long request, void* argument) {
        auto& disk = *static_cast<InputDisk*>(context);
        check(request == SG_IO, "only SG_IO is sent");
        check(++disk.commands <= 16, "a bounded number of commands");
        auto* hdr = static_cast<sg_io_hdr_t*>(argument);
        const auto* sent = static_cast<const std::uint8_t*>(hdr->cmdp);
        const bool long16 = hdr->cmd_len == 16 && sent[0] == 0x85;
        const bool short12 = hdr->cmd_len == 12 && sent[0] == 0xA1;
        check(long16 || short12, "ATA PASS-THROUGH (16) or (12) only");
        // The 12-byte form in the 16-byte layout, so that one list checks both.
        const std::uint8_t cdb[16] = {0x85,
                                      sent[1],
                                      sent[2],
                                      0,
                                      long16 ? sent[4] : sent[3],
                                      0,
                                      long16 ? sent[6] : sent[4],
                                      0,
                                      long16 ? sent[8] : sent[5],
                                      0,
                                      long16 ? sent[10] : sent[6],
                                      0,
                                      long16 ? sent[12] : sent[7],
                                      0,
                                      long16 ? sent[14] : sent[9],
                                      0};
        check(!short12 || (sent[1] & 0x01) == 0, "no 48-bit command in the 12-byte form");
        check(allowed(cdb), "only the read-only commands are sent");
        disk.lastCommand = cdb[14];
        check(!disk.failedInTransit, "nothing is sent after a timeout");
        const std::uint8_t control = disk.next();
        if (control == 0xFF) {
            disk.failedInTransit = true;
            return -EIO;
        }
        hdr->status = control & 0x02 ? 0x02 : 0x00;
        hdr->host_status = (control & 0x0C) == 0x0C ? 3 : 0;
        if (hdr->host_status != 0) disk.failedInTransit = true;
        hdr->driver_status = hdr->status ? 0x08 : 0;
        const std::size_t senseLength = std::min<std::size_t>(disk.next(), hdr->mx_sb_len);
        disk.fill(static_cast<std::uint8_t*>(hdr->sbp), senseLength);
        hdr->sb_len_wr = static_cast<unsigned char>(senseLength);
        if (hdr->dxfer_direction == SG_DXFER_FROM_DEV && hdr->dxfer_len == QW_ATA_PAGE_SIZE &&
            (control & 0x10) == 0)
            disk.fill(static_cast<std::uint8_t*>(hdr->dxferp), QW_ATA_PAGE_SIZE);
        return 0;
    }
};

void checkReading(const AtaReading& r) {
    check(!r.model.empty(), "a reading names its model");
    check(!r.attributes.empty() || r.status != AtaSmartStatus::unknown,
          "a reading has attributes or the drive's own verdict");
    for (const AtaAttribute& a : r.attributes)
        check(a.id != 0, "no empty slot", std::to_string(a.id));
    for (const AtaAttribute& a : r.attributes) check(a.raw < (1ull << 48), "48-bit raw values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw_ata_sense sense;
    if (qw_ata_sense_parse(data, size, &sense)) {
        check(sense.key <= 0x0F, "a sense key is four bits");
        const int status = qw_ata_return_status(&sense);
        if (status == QW_ATA_STATUS_PASSED)
            check(sense.has_registers && sense.lba_mid == 0x4F && sense.lba_high == 0xC2,
                  "passed only for 4Fh/C2h");
    }

    // The input as the pages the probe hands on, every page present.
    qw_ata_pages pages{};
    std::uint8_t* targets[] = {pages.identify,     pages.smart_data,    pages.thresholds,
                               pages.selftest_log, pages.statistics[0], pages.statistics[1],
                               pages.statistics[2]};
    std::size_t offset = 1;
    for (std::uint8_t* page : targets) {
        const std::size_t take =
            offset < size ? std::min<std::size_t>(QW_ATA_PAGE_SIZE, size - offset) : 0;
        if (take) std::memcpy(page, data + offset, take);
        offset += QW_ATA_PAGE_SIZE;
    }
    pages.present = size ? data[0] & 0x7F : 0;
    pages.smart_status = size > 1 ? data[1] % 3 : 0;
    if (const auto reading = AtaPages::decode(pages)) checkReading(*reading);

    // The same bytes as a disk's answers to the probe's command sequence.
    InputDisk disk{data, size};
    const qw_ata_transport transport{&disk, InputDisk::open, InputDisk::ioctl, InputDisk::close};
    qw_ata_pages read;
    std::int32_t status = 0;
    const int code = qw_ata_read_pages(&transport, "/dev/sda", &read, &status);
    // CHECK POWER MODE may be asked twice (in the 16- and then the 12-byte form), nothing else.
    if (code == QW_ATA_ASLEEP)
        check(disk.commands <= 2 && disk.lastCommand == 0xE5, "nothing after a standby answer");
    if (code == QW_ATA_OK) {
        check((read.present & QW_ATA_HAS_IDENTIFY) && ((read.present & QW_ATA_HAS_SMART_DATA) ||
                                                       read.smart_status != QW_ATA_STATUS_UNKNOWN),
              "a reading has IDENTIFY and the SMART data or RETURN STATUS");
        if (const auto reading = AtaPages::decode(read)) checkReading(*reading);
    } else {
        check(read.present == 0, "nothing half-read is handed on");
    }
    return 0;
}
