/* One ATA command through SAT ATA PASS-THROUGH (16), for the probe's own routines (the health
 * read and the self-test commands): the command's registers in, how it ended and the registers
 * the disk answered with out. */
#ifndef QUENWICK_PROBE_ATA_COMMAND_H
#define QUENWICK_PROBE_ATA_COMMAND_H

#include <stdint.h>

#include "probe/ata_probe.h"
#include "probe/ata_sense.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ATA PASS-THROUGH (16) byte 1: the protocol in bits 4:1. */
enum { QW_ATA_NON_DATA = 3 << 1, QW_ATA_PIO_IN = 4 << 1 };

typedef struct qw_ata_command {
    uint8_t protocol; /* byte 1: QW_ATA_NON_DATA or QW_ATA_PIO_IN, EXTEND in bit 0 */
    uint8_t features;
    uint8_t lba_low;
    uint8_t lba_mid;
    uint8_t lba_high;
    uint8_t command;
} qw_ata_command;

/* How a command ended. */
enum {
    QW_ATA_SENT = 0,          /* done; `sense` holds the registers when the disk gave them */
    QW_ATA_SEND_IO_ERROR = 1, /* SG_IO failed (status = errno), timed out or failed in the host */
    QW_ATA_SEND_ABORTED = 2,  /* ABORTED COMMAND; status = key << 16 | ASC << 8 | ASCQ */
    QW_ATA_SEND_ILLEGAL = 3,  /* ILLEGAL REQUEST; status as above */
    QW_ATA_SEND_OTHER = 4     /* any other sense, or a CHECK CONDITION without sense */
};

/* Sends `c` on the open descriptor `fd` in the 16-byte form; `data` is a 512-byte buffer for a
 * data-in command (zeroed first), else NULL. `sense` and `status` may be null. */
int qw_ata_send(const qw_ata_transport* transport, int fd, const qw_ata_command* c, uint8_t* data,
                qw_ata_sense* sense, int32_t* status);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_ATA_COMMAND_H */
