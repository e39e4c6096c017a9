/*
 * Decodes the sense bytes SG_IO returns for an ATA PASS-THROUGH command into a qw_ata_sense.
 * qw_ata_sense_parse zeroes the record, picks the format from the response code and hands off to
 * one of two static parsers. The fixed-format parser stores ASC/ASCQ first, then asks
 * qw_ata_sense_is_pass_through_info whether the information fields may be read as registers.
 */
#include "probe/ata_sense.h"

#include <string.h>

/* 09h is the ATA Status Return descriptor's code; an additional length of at least 0Ch makes the
   descriptor 14 bytes, enough for every offset up to d[13] read below. */
enum { kStatusReturnDescriptor = 0x09, kStatusReturnLength = 0x0C };

static void parse_descriptor_format(const uint8_t* sense, size_t len, qw_ata_sense* out) {
    out->key = sense[1] & 0x0F;
    out->asc = sense[2];
    out->ascq = sense[3];
    if (len < 8) return;
    /* Byte 7 is the additional length; the list ends there or at `len`, whichever comes first, so
       a claimed length past the buffer is cut down. */
    size_t end = 8 + (size_t)sense[7];
    if (end > len) end = len;
    /* The kernel and smartmontools both search the list; the 09h descriptor need not be
     * first. */
    size_t pos = 8;
    while (pos + 2 <= end) {
        const uint8_t code = sense[pos];
        const size_t size = 2 + (size_t)sense[pos + 1];
        /* A descriptor that runs past the end stops the search, and the registers stay zero with
           has_registers 0. */
        if (pos + size > end) break;
        if (code == kStatusReturnDescriptor && sense[pos + 1] >= kStatusReturnLength) {
            const uint8_t* d = sense + pos;
            out->has_registers = 1;
            out->error = d[3];
            /* Offsets 5, 7, 9 and 11 take the low bytes of COUNT and the three LBA registers; the
               high bytes at the even offsets are not kept. */
            out->count = d[5];
            out->lba_low = d[7];
            out->lba_mid = d[9];
            out->lba_high = d[11];
            out->device = d[12];
            out->status = d[13];
            return;
        }
        pos += size;
    }
}

static void parse_fixed_format(const uint8_t* sense, size_t len, qw_ata_sense* out) {
    if (len < 3) return;
    out->key = sense[2] & 0x0F;
    if (len >= 14) {
        out->asc = sense[12];
        out->ascq = sense[13];
    }
    /* SAT puts the registers into the INFORMATION and COMMAND-SPECIFIC INFORMATION fields
     * only for ATA PASS-THROUGH INFORMATION AVAILABLE; any other fixed-format answer carries
     * none (kernels before the 2024 offset fix also placed them elsewhere). */
    if (len >= 14 && qw_ata_sense_is_pass_through_info(out)) {
        out->has_registers = 1;
        out->error = sense[3];
        out->status = sense[4];
        out->device = sense[5];
        out->count = sense[6];
        out->lba_low = sense[9];
        out->lba_mid = sense[10];
        out->lba_high = sense[11];
    }
}

int qw_ata_sense_parse(const uint8_t* sense, size_t len, qw_ata_sense* out) {
    if (out == NULL) return 0;
    memset(out, 0, sizeof *out);
    if (sense == NULL || len < 2) return 0;
    /* Bit 7 is masked off, so a fixed-format answer with its VALID bit set (F0h) still reads as
       70h. */
    const uint8_t code = sense[0] & 0x7F;
    if (code == 0x72 || code == 0x73) {
        /* Descriptor format keeps key, ASC and ASCQ in bytes 1 to 3, so four bytes are needed
           before anything is read. */
        if (len < 4) return 0;
        out->response_code = code;
        parse_descriptor_format(sense, len, out);
        return 1;
    }
    if (code == 0x70 || code == 0x71) {
        if (len < 3) return 0;
        out->response_code = code;
        parse_fixed_format(sense, len, out);
        return 1;
    }
    return 0;
}

int qw_ata_sense_is_pass_through_info(const qw_ata_sense* sense) {
    return sense != NULL && sense->asc == 0x00 && sense->ascq == 0x1D;
}
