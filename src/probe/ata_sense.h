/* SCSI sense data as SAT answers an ATA PASS-THROUGH command: the sense key and additional
 * sense code that say whether the command succeeded, and the ATA output registers when the
 * answer carries them. Both sense formats are read: descriptor (72h/73h), which libata uses for
 * CK_COND answers, and fixed (70h/71h), which it uses for failed commands unless the control
 * mode page asks for descriptors. Pure; callable from C and C++. */
#ifndef QUENWICK_PROBE_ATA_SENSE_H
#define QUENWICK_PROBE_ATA_SENSE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sense keys the probe tells apart. */
enum {
    QW_SENSE_NO_SENSE = 0x0,
    QW_SENSE_RECOVERED_ERROR = 0x1,
    QW_SENSE_ILLEGAL_REQUEST = 0x5,
    QW_SENSE_ABORTED_COMMAND = 0xB
};

typedef struct qw_ata_sense {
    uint8_t response_code; /* 70h-73h */
    uint8_t key;           /* sense key, 0-15 */
    uint8_t asc;
    uint8_t ascq;
    /* 1 when the ATA registers below came with the sense: an ATA Status Return descriptor
     * (09h) in descriptor format, or ASC/ASCQ 00h/1Dh in fixed format; else 0 and the
     * registers are 0. */
    int has_registers;
    uint8_t error;
    uint8_t status;
    uint8_t device;
    uint8_t count;    /* COUNT 7:0 */
    uint8_t lba_low;  /* LBA 7:0 */
    uint8_t lba_mid;  /* LBA 15:8 */
    uint8_t lba_high; /* LBA 23:16 */
} qw_ata_sense;

/* Parses `len` bytes of sense data into `out` (zeroed first). Returns 1 when the buffer holds
 * sense data of a known format, else 0 (nothing usable: empty, too short, unknown response
 * code). Never reads past `len`, whatever the additional-length byte claims. */
int qw_ata_sense_parse(const uint8_t* sense, size_t len, qw_ata_sense* out);

/* ASC/ASCQ 00h/1Dh, ATA PASS-THROUGH INFORMATION AVAILABLE: the registers of a command that
 * asked for them (CK_COND), not an error. */
int qw_ata_sense_is_pass_through_info(const qw_ata_sense* sense);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_ATA_SENSE_H */
