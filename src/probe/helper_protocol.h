/* The small protocol between the application and quenwick-smart-helper, shared by both
 * sides: which disk names the helper accepts, and the line it prints per name. For an NVMe
 * controller:
 *
 *     NAME 0 0 PAGE SELFTEST\n
 *     NAME CODE STATUS -\n
 *
 * NAME is the controller name (nvme0), CODE the read code of qw_nvme_get_smart_log in decimal
 * (0 page read, 2 node refused or cannot be opened, 3 the ioctl failed, 5 the controller
 * answered with an NVMe status; the helper never has a reason for 1), STATUS its signed 32-bit
 * status in decimal, PAGE the 512-byte log page 02h as 1024 lowercase hex digits, SELFTEST the
 * 564-byte Device Self-test log (06h) as 1128 lowercase hex digits, or "-" when the controller
 * did not give it (it has no self-tests). A code-0 line without SELFTEST, as helpers before the
 * self-test log printed it, is read as one without the log. For an ATA disk:
 *
 *     NAME 0 0 SMARTSTATUS IDENTIFY DATA THRESHOLDS SELFTEST STATS1 STATS5 STATS7\n
 *     NAME CODE STATUS -\n
 *
 * NAME is the disk name (sda), CODE the code of qw_ata_read_pages (2, 3, 5-9 in the second
 * form), SMARTSTATUS "passed", "failing" or "unknown", and each page 1024 lowercase hex digits,
 * or "-" for a page the disk did not give (IDENTIFY is always given with code 0, DATA too unless
 * SMARTSTATUS is "passed" or "failing").
 * Pure functions, no I/O. */
#ifndef QUENWICK_PROBE_HELPER_PROTOCOL_H
#define QUENWICK_PROBE_HELPER_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "probe/ata_probe.h"
#include "probe/self_test.h"
#include "probe/smart_probe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many names per run, each at most this long. */
#define QW_HELPER_MAX_NAMES 32
#define QW_HELPER_MAX_NAME_LEN 16
/* Room for the longest line, its newline and a terminating NUL. */
#define QW_HELPER_LINE_MAX                                                      \
    (QW_HELPER_MAX_NAME_LEN + 1 + 11 + 1 + 11 + 1 + 2 * QW_SMART_LOG_SIZE + 1 + \
     2 * QW_NVME_SELFTEST_LOG_SIZE + 2)
/* The pages of an ATA line, in the order printed. */
#define QW_HELPER_ATA_PAGES 7
#define QW_HELPER_ATA_LINE_MAX                          \
    (QW_HELPER_MAX_NAME_LEN + 1 + 11 + 1 + 11 + 1 + 7 + \
     QW_HELPER_ATA_PAGES * (1 + 2 * QW_ATA_PAGE_SIZE) + 2)

/* The helper's whole run ends within this many milliseconds. The disks are read at once, so the
 * run lasts as long as its slowest disk; within a disk the deadline counts commands: a command
 * starts only when its own time limit still fits before the deadline (a data command's 60 s fits
 * in the first 30 s, a register-only command's 7 s until 83 s), and one that does not fit is not
 * sent and ends that disk's reading as timed out (ETIMEDOUT). It is below the client's limit for
 * the whole pkexec run (platform/helper_client.h), which also has to leave time for the
 * authentication prompt; a slow but valid run then still arrives in time. */
#define QW_HELPER_DEADLINE_MS 90000u

/* 1 when a command (or an NVMe read) that may take `read_ms`, started `elapsed_ms` after the
 * helper began, finishes before QW_HELPER_DEADLINE_MS; else 0. */
int qw_helper_read_fits(uint64_t elapsed_ms, uint32_t read_ms);

/* 1 when `name` is "nvme" followed by one or more ASCII digits, at most
 * QW_HELPER_MAX_NAME_LEN characters in all, or an ATA disk name (see below); else 0. */
int qw_helper_name_valid(const char* name);

/* 1 when `name` is "sd" followed by one to three lowercase ASCII letters (sda ... sdzzz), the
 * kernel's names of whole SCSI disks; partitions (sda1) do not match. */
int qw_helper_ata_name(const char* name);

/* 1 when the helper's command line (argv[0] is the program) names 1 to QW_HELPER_MAX_NAMES
 * controllers, each valid and none twice; else 0. */
int qw_helper_args_valid(int argc, const char* const* argv);

/* Writes the line for one controller without the SELFTEST field into `out` (NUL-terminated) and
 * returns its length without the NUL, or 0 when the name is invalid, `cap` is too small, or
 * `page` is null while `code` is 0. `page` is printed only when `code` is 0. */
size_t qw_helper_format_line(char* out, size_t cap, const char* name, int code, int32_t status,
                             const uint8_t* page);

/* The line for one controller with its self-test log: as qw_helper_format_line, and with code 0
 * the SELFTEST field after the page: `selftest` (QW_NVME_SELFTEST_LOG_SIZE bytes) as hex, or "-"
 * when it is null. */
size_t qw_helper_format_nvme_line(char* out, size_t cap, const char* name, int code, int32_t status,
                                  const uint8_t* page, const uint8_t* selftest);

/* The ATA line for one disk, as qw_helper_format_line; `pages` is read only when `code` is
 * QW_ATA_OK and must then hold IDENTIFY, and the SMART data unless the SMART status is known.
 * 0 when the name is not an ATA disk name, `cap` is too small or the pages are missing. */
size_t qw_helper_format_ata_line(char* out, size_t cap, const char* name, int code, int32_t status,
                                 const qw_ata_pages* pages);

/* The page of `pages` printed at position `index` (0-6) and its QW_ATA_HAS_* bit. */
const uint8_t* qw_helper_ata_page(const qw_ata_pages* pages, unsigned index, uint32_t* bit);
uint8_t* qw_helper_ata_page_mut(qw_ata_pages* pages, unsigned index, uint32_t* bit);

/* The self-test helper, a program of its own under its own polkit action, takes exactly
 *
 *     quenwick-self-test-helper short|extended|stop NAME
 *
 * for one disk name valid by qw_helper_name_valid, and prints one line:
 *
 *     NAME CODE STATUS SUPPORTED RUNNING PERCENT SHORTMIN EXTMIN\n
 *
 * CODE a QW_SELF_TEST_* code, STATUS its signed status, then the qw_self_test_info fields in
 * decimal (0 or 1 for SUPPORTED and RUNNING). */
#define QW_SELF_TEST_LINE_MAX (QW_HELPER_MAX_NAME_LEN + 8 * 12 + 2)

/* The action (QW_SELF_TEST_SHORT, _EXTENDED, _STOP) the self-test helper's command line asks
 * for, or 0 when it is anything but the program, one of the three words and one valid name. */
int qw_self_test_args(int argc, const char* const* argv);

/* The self-test helper's line; its length without the NUL, or 0 when the name is invalid, an
 * argument is null or `cap` is too small. */
size_t qw_helper_format_self_test_line(char* out, size_t cap, const char* name, int code,
                                       int32_t status, const qw_self_test_info* info);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_HELPER_PROTOCOL_H */
