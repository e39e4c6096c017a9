/* The NVMe health-log probe: reads one controller's SMART / Health Information log page
 * (log identifier 02h, 512 bytes) with an admin Get Log Page command and decodes the fields
 * the system uses. Plain procedural interface, callable from C and C++; no state, nothing
 * allocated that outlives a call. */
#ifndef QUENWICK_PROBE_SMART_PROBE_H
#define QUENWICK_PROBE_SMART_PROBE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An unsigned 128-bit NVMe counter as two 64-bit words, low first. */
typedef struct qw_u128 {
    uint64_t low;
    uint64_t high;
} qw_u128;

/* The record the probe fills for its caller; the caller owns it (usually on its stack). */
typedef struct qw_smart_result {
    uint8_t critical_warning;              /* log byte 0 */
    uint8_t available_spare;               /* log byte 3 */
    uint8_t spare_threshold;               /* log byte 4 */
    uint8_t percentage_used;               /* log byte 5 */
    double temperature_celsius;            /* bytes 1-2 (kelvins) - 273.15 */
    int32_t temperature_valid;             /* 1 when -20.0 <= temperature_celsius <= 120.0 */
    qw_u128 media_errors;                  /* log bytes 160-175 */
    qw_u128 error_log_entries;             /* log bytes 176-191 */
    qw_u128 data_units_written;            /* log bytes 48-63 */
    qw_u128 power_on_hours;                /* log bytes 128-143 */
    uint32_t critical_temperature_minutes; /* log bytes 196-199 */
} qw_smart_result;

#define QW_SMART_LOG_SIZE 512

/* Codes returned by the probe. */
enum {
    QW_SMART_OK = 0,           /* page read, spare values in range; record filled */
    QW_SMART_NO_DEVICE = 1,    /* null/empty device or null record */
    QW_SMART_OPEN_FAILED = 2,  /* the controller node cannot be opened; status = errno */
    QW_SMART_READ_FAILED = 3,  /* the ioctl failed; status = errno */
    QW_SMART_OUT_OF_RANGE = 4, /* page read, available spare or threshold > 100; record filled */
    /* The controller answered the command with a non-zero NVMe status; status = it. Kept apart
     * from code 3 because NVMe status 1 or 13 and the errno EPERM or EACCES are the same
     * numbers, and only the errno means the read was refused to this user. */
    QW_SMART_DEVICE_STATUS = 5
};

/* The Linux transport, a seam that tests replace with a fake. Every operation reports failure
 * as a negative errno value; nothing reads the global errno across the seam. */
typedef struct qw_nvme_transport {
    void* context;
    /* Opens the node read-only; returns a descriptor >= 0 or -errno. */
    int (*open_node)(void* context, const char* path);
    /* Issues an ioctl; returns its non-negative result (for NVMe admin commands: 0 on success,
     * else the controller's NVMe status) or -errno. */
    int (*ioctl_node)(void* context, int fd, unsigned long request, void* argument);
    /* Closes a descriptor that open_node returned. */
    void (*close_node)(void* context, int fd);
} qw_nvme_transport;

/* The real transport: open(O_RDONLY | O_CLOEXEC), ioctl, close. */
const qw_nvme_transport* qw_nvme_linux_transport(void);

/* The Get Log Page command's timeout, so a hung controller cannot stall a scan for the
 * kernel's default of 60 s. */
#define QW_NVME_TIMEOUT_MS 5000u

/* Sends one admin command with `size` bytes of data from the controller into `data` (none when
 * `size` is 0) on the open descriptor `fd`, with QW_NVME_TIMEOUT_MS; NVME_IOCTL_ADMIN_CMD when
 * the kernel answers the 64-bit form with ENOTTY. Returns 0, the controller's NVMe status (> 0)
 * or -errno. */
int qw_nvme_admin(const qw_nvme_transport* transport, int fd, uint8_t opcode, uint32_t nsid,
                  uint32_t cdw10, void* data, uint32_t size);

/* Reads the raw 512-byte log page 02h of the controller node `device` through `transport`.
 * Returns 0 (page filled), 1 (null/empty device or null page; page untouched), 2 (open
 * failed), 3 (the ioctl failed) or 5 (the controller answered with an NVMe status). `status`
 * may be null; it receives 0, the errno or the NVMe status as the codes above say. The page is
 * zero-filled before the command is sent. The descriptor is closed on every path. Tries
 * NVME_IOCTL_ADMIN64_CMD, then NVME_IOCTL_ADMIN_CMD when the kernel answers ENOTTY. */
int qw_nvme_get_smart_log(const qw_nvme_transport* transport, const char* device,
                          uint8_t page[QW_SMART_LOG_SIZE], int32_t* status);

/* The Device Self-test log (log identifier 06h): a 4-byte header (the operation in progress and
 * its completion) and the 20 newest results of 28 bytes each, newest first. */
#define QW_NVME_SELFTEST_LOG_SIZE 564

/* Reads the raw Device Self-test log of `device` as qw_nvme_get_smart_log reads log 02h, with the
 * same codes. A controller without self-tests answers with an NVMe status (code 5). */
int qw_nvme_get_selftest_log(const qw_nvme_transport* transport, const char* device,
                             uint8_t page[QW_NVME_SELFTEST_LOG_SIZE], int32_t* status);

/* Decodes a 512-byte page into `result` (zeroed first). Pure. Returns 0 when the available
 * spare and its threshold are both at most 100, else 4 (the record is filled either way);
 * 1 when `page` or `result` is null. */
int qw_smart_decode(const uint8_t page[QW_SMART_LOG_SIZE], qw_smart_result* result);

/* qw_nvme_read_smart through the given transport. */
int qw_nvme_read_smart_with(const qw_nvme_transport* transport, const char* device,
                            qw_smart_result* result, int32_t* status);

/* Reads and decodes the health log of the NVMe controller node `device` (e.g. "/dev/nvme0").
 * Returns one of the codes above; `status` may be null. When `result` is non-null and
 * `device` is non-empty, the record is zeroed before anything is read. */
int qw_nvme_read_smart(const char* device, qw_smart_result* result, int32_t* status);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_SMART_PROBE_H */
