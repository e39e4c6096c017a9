/* The ATA health probe: reads a SATA disk's IDENTIFY data, SMART attribute table, thresholds,
 * overall SMART status and, where the disk has them, its self-test log and Device Statistics,
 * with SAT ATA PASS-THROUGH (16) commands through SG_IO on the whole-disk node (/dev/sdX).
 * Read-only: it never writes, never starts a test, never changes a setting, and it asks CHECK
 * POWER MODE first so that a disk in standby is left asleep. Plain procedural interface,
 * callable from C and C++; the pages are returned raw, the decoders (core/ata_pages.h) turn
 * them into a reading. */
#ifndef QUENWICK_PROBE_ATA_PROBE_H
#define QUENWICK_PROBE_ATA_PROBE_H

#include <stddef.h>
#include <stdint.h>

#include "probe/ata_page.h"
#include "probe/ata_sense.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Which pages a qw_ata_pages holds. */
enum {
    QW_ATA_HAS_IDENTIFY = 1u << 0,
    QW_ATA_HAS_SMART_DATA = 1u << 1,
    QW_ATA_HAS_THRESHOLDS = 1u << 2,
    QW_ATA_HAS_SELFTEST_LOG = 1u << 3,
    QW_ATA_HAS_STATISTICS_1 = 1u << 4, /* Device Statistics page 1: general */
    QW_ATA_HAS_STATISTICS_5 = 1u << 5, /* page 5: temperature */
    QW_ATA_HAS_STATISTICS_7 = 1u << 6  /* page 7: solid state device */
};

/* The overall status SMART RETURN STATUS reported. */
enum { QW_ATA_STATUS_UNKNOWN = 0, QW_ATA_STATUS_PASSED = 1, QW_ATA_STATUS_FAILING = 2 };

/* The Device Statistics pages the probe reads, in the order of `statistics` below. */
#define QW_ATA_STATISTICS_PAGES 3
extern const uint8_t qw_ata_statistics_page_numbers[QW_ATA_STATISTICS_PAGES]; /* 1, 5, 7 */

typedef struct qw_ata_pages {
    uint32_t present; /* QW_ATA_HAS_* bits; a page whose bit is clear is all zero */
    int smart_status; /* QW_ATA_STATUS_* */
    uint8_t identify[QW_ATA_PAGE_SIZE];
    uint8_t smart_data[QW_ATA_PAGE_SIZE];
    uint8_t thresholds[QW_ATA_PAGE_SIZE];
    uint8_t selftest_log[QW_ATA_PAGE_SIZE];
    uint8_t statistics[QW_ATA_STATISTICS_PAGES][QW_ATA_PAGE_SIZE];
} qw_ata_pages;

/* Codes returned by the probe. 0-3 mean what they mean for the NVMe probe. */
enum {
    QW_ATA_OK = 0,             /* IDENTIFY read, and SMART data or a RETURN STATUS answer (or
                                  both); other pages as `present` says */
    QW_ATA_NO_DEVICE = 1,      /* null/empty device or null record */
    QW_ATA_OPEN_FAILED = 2,    /* the node cannot be opened; status = errno */
    QW_ATA_COMMAND_FAILED = 3, /* SG_IO failed (status = errno), or the command timed out or
                                  the host failed it (status = ETIMEDOUT or EIO) */
    QW_ATA_ASLEEP = 5,         /* CHECK POWER MODE said standby: nothing else was sent */
    QW_ATA_NO_SMART = 6,       /* IDENTIFY says the disk has no SMART */
    QW_ATA_SMART_OFF = 7,      /* SMART is turned off (IDENTIFY, or READ DATA aborted) */
    QW_ATA_REFUSED = 8,        /* the disk or the adapter in front of it refused the commands
                                  (ILLEGAL REQUEST, ABORTED COMMAND, an answer without its
                                  registers); status = key << 16 | ASC << 8 | ASCQ */
    QW_ATA_BAD_DATA = 9        /* a page failed its checks; status = its QW_ATA_HAS_* bit */
};

/* The Linux transport, a seam that tests replace with a fake; the same shape as the NVMe
 * probe's. Every operation reports failure as a negative errno value. */
typedef struct qw_ata_transport {
    void* context;
    /* Opens the node; returns a descriptor >= 0 or -errno. */
    int (*open_node)(void* context, const char* path);
    /* Issues an ioctl (SG_IO); returns its non-negative result or -errno. */
    int (*ioctl_node)(void* context, int fd, unsigned long request, void* argument);
    void (*close_node)(void* context, int fd);
} qw_ata_transport;

/* The real transport: open(O_RDONLY | O_NONBLOCK | O_CLOEXEC), ioctl, close. Read-only, because
 * a SATA disk in standby may spin up when a writable descriptor is closed; non-blocking, so an
 * empty removable slot does not stall the open. */
const qw_ata_transport* qw_ata_linux_transport(void);

/* Each command's time limit. When SG_IO gives up on a command, libata's error handler resets the
 * link (usb-storage resets the device): a limit shorter than a struggling disk needs hurts exactly
 * that disk. Commands that move a page get the 60 s smartmontools gives every SAT command; CHECK
 * POWER MODE and RETURN STATUS answer from the drive's registers without touching the media and
 * keep the short limit, so a disk that does not answer at all is given up early. */
#define QW_ATA_TIMEOUT_MS 7000u
#define QW_ATA_DATA_TIMEOUT_MS 60000u
#define QW_ATA_SENSE_MAX 32

/* Reads the pages of the whole-disk node `device` (e.g. "/dev/sda") through `transport` with ATA
 * PASS-THROUGH (16); when CHECK POWER MODE is refused with ILLEGAL REQUEST, once more in the
 * 12-byte form, which the whole reading then uses (without Device Statistics, whose READ LOG EXT
 * the short form cannot carry). In this order, one command at a time, stopping at the first answer
 * that ends the reading: CHECK POWER MODE; IDENTIFY DEVICE; SMART RETURN STATUS; SMART READ DATA;
 * SMART READ THRESHOLDS (with SMART data); the SMART self-test log when IDENTIFY or the SMART data
 * offer it; and with General Purpose Logging, the log directory, Device Statistics page 0 and those
 * of pages 1, 5, 7 it lists. The SMART data is handed on as the disk sent it unless all zero (its
 * checks are the decoder's). A command that times out or fails in transit ends the reading with
 * nothing more sent; only a disk whose RETURN STATUS already said "failing" keeps what it sent
 * (code 0). Returns one of the codes above; `status` may be null. `pages` is zeroed first. The
 * descriptor is closed on every path. */
int qw_ata_read_pages(const qw_ata_transport* transport, const char* device, qw_ata_pages* pages,
                      int32_t* status);

/* The overall status from the registers of SMART RETURN STATUS: LBA mid/high 4Fh/C2h passed,
 * F4h/2Ch failing; anything else, or no registers at all, unknown (never passed). */
int qw_ata_return_status(const qw_ata_sense* sense);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_ATA_PROBE_H */
