/* Starting and stopping a disk's own self-test: the one thing besides reading that the probe
 * sends, and only on request. Each routine first reads what the disk says about its self-tests
 * (whether it offers them, whether one runs, how long they take) and sends the command only
 * when the disk offers it, is awake and runs no test already:
 * - ATA: CHECK POWER MODE (a disk in standby is left asleep), SMART READ DATA (offline
 *   capability byte 367: EXECUTE OFF-LINE IMMEDIATE (bit 0) and self-tests (bit 4); execution
 *   status byte 363; polling minutes bytes 372, 373 and 375-376), then SMART EXECUTE OFF-LINE
 *   IMMEDIATE in off-line mode: LBA low 01h short, 02h extended, 7Fh abort. Never the captive
 *   forms (81h, 82h), which hold the disk for the whole test.
 * - NVMe: Identify Controller (OACS bit 4: Device Self-test; EDSTT: the extended test's
 *   minutes), the Device Self-test log (06h: the operation in progress), then Device Self-test
 *   (admin opcode 14h) to every namespace (FFFFFFFFh) with STC 1h short, 2h extended, Fh abort.
 * Plain procedural interface over the probes' transport seams. */
#ifndef QUENWICK_PROBE_SELF_TEST_H
#define QUENWICK_PROBE_SELF_TEST_H

#include <stdint.h>

#include "probe/ata_probe.h"
#include "probe/smart_probe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What is asked. */
enum { QW_SELF_TEST_SHORT = 1, QW_SELF_TEST_EXTENDED = 2, QW_SELF_TEST_STOP = 3 };

/* Codes returned. */
enum {
    QW_SELF_TEST_OK = 0,             /* the command was accepted: the test runs, or was stopped */
    QW_SELF_TEST_NO_DEVICE = 1,      /* null/empty node, null info or an unknown action */
    QW_SELF_TEST_OPEN_FAILED = 2,    /* status = errno */
    QW_SELF_TEST_COMMAND_FAILED = 3, /* status = errno (ETIMEDOUT, EIO for a host failure) */
    QW_SELF_TEST_REFUSED = 4,        /* status = ATA sense (key << 16 | ASC << 8 | ASCQ) or the
                                        NVMe status */
    QW_SELF_TEST_ASLEEP = 5,         /* ATA standby: nothing but CHECK POWER MODE was sent */
    QW_SELF_TEST_UNSUPPORTED = 6,    /* the disk does not offer self-tests */
    QW_SELF_TEST_BUSY = 7,           /* a test runs already: none started */
    QW_SELF_TEST_BAD_DATA = 8,       /* the SMART data failed its checksum */
    QW_SELF_TEST_IDLE = 9            /* stop asked while no test runs: nothing was sent */
};

/* What the disk said before the command; filled as far as it was read. */
typedef struct qw_self_test_info {
    int supported;             /* short and extended self-tests are offered */
    int in_progress;           /* a test ran when asked */
    uint8_t percent_done;      /* of the test in progress (ATA: in tens of percent) */
    uint32_t short_minutes;    /* the disk's estimate; NVMe gives none: 2, its upper bound */
    uint32_t extended_minutes; /* the disk's estimate; 0 when it gives none */
} qw_self_test_info;

/* ATA: on the whole-disk node `device` (/dev/sda) through `transport`. */
int qw_ata_self_test(const qw_ata_transport* transport, const char* device, int action,
                     qw_self_test_info* info, int32_t* status);

/* NVMe: on the controller node `device` (/dev/nvme0) through `transport`. */
int qw_nvme_self_test(const qw_nvme_transport* transport, const char* device, int action,
                      qw_self_test_info* info, int32_t* status);

/* The self-test facts of a 512-byte SMART data page (no checksum check); pure. */
void qw_ata_self_test_facts(const uint8_t smart_data[512], qw_self_test_info* info);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_SELF_TEST_H */
