/* The NVMe health-log probe on Linux: admin Get Log Page 02h through the kernel's NVMe
 * passthrough ioctl on the controller node, and the decoding of the page. */
#define _GNU_SOURCE
#include "probe/smart_probe.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Opcode 02h and the two log identifiers go in different places: the opcode in the command's
   opcode field, the log identifier in bits 0-7 of dword 10, so the shared value 02h does not
   clash. */
enum {
    kGetLogPage = 0x02,   /* admin opcode */
    kSmartLogId = 0x02,   /* SMART / Health Information */
    kSelfTestLogId = 0x06 /* Device Self-test */
};
/* Namespace identifier FFFFFFFFh makes Get Log Page return the controller-wide copy of the log. */
static const uint32_t kAllNamespaces = 0xFFFFFFFFu; /* the controller's log, not a namespace's */

/* Keeps the seam's rule: failure comes back as -errno, read straight after the failing call, so
   callers never consult the global errno. */
static int linux_open(void* context, const char* path) {
    (void)context;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

/* Non-negative results pass through unchanged; for an NVMe admin passthrough a positive value is
   the controller's status, which get_log keeps apart from a negative errno. */
static int linux_ioctl(void* context, int fd, unsigned long request, void* argument) {
    (void)context;
    int rc = ioctl(fd, request, argument);
    return rc >= 0 ? rc : -errno;
}

static void linux_close(void* context, int fd) {
    (void)context;
    close(fd); /* the descriptor is released even when close reports EINTR */
}

/* The context is NULL because none of the Linux functions use it. */
static const qw_nvme_transport kLinuxTransport = {NULL, linux_open, linux_ioctl, linux_close};

const qw_nvme_transport* qw_nvme_linux_transport(void) {
    return &kLinuxTransport;
}

/* Command dword 10: log identifier in bits 0-7, number of dwords minus one in bits 16-31. */
static uint32_t log_cdw10(uint8_t log_id, uint32_t size) {
    /* The count is in dwords and zero-based, so size must be a whole number of dwords: 512 bytes
       gives 128 dwords, 127 in bits 16-31, so log 02h becomes 007F0002h; 564 bytes gives 141, so
       log 06h becomes 008C0006h. */
    return (uint32_t)log_id | ((size / 4 - 1) << 16);
}

/* Every other field of the command stays zero. Only ENOTTY, the kernel not knowing the request,
   leads to the 32-bit retry; a positive NVMe status or any other errno is returned from the first
   attempt as it is. */
int qw_nvme_admin(const qw_nvme_transport* t, int fd, uint8_t opcode, uint32_t nsid, uint32_t cdw10,
                  void* data, uint32_t size) {
    struct nvme_passthru_cmd64 cmd64;
    memset(&cmd64, 0, sizeof cmd64);
    cmd64.opcode = opcode;
    cmd64.nsid = nsid;
    cmd64.addr = (uint64_t)(uintptr_t)data;
    cmd64.data_len = size;
    cmd64.cdw10 = cdw10;
    cmd64.timeout_ms = QW_NVME_TIMEOUT_MS;
    int rc = t->ioctl_node(t->context, fd, NVME_IOCTL_ADMIN64_CMD, &cmd64);
    if (rc != -ENOTTY) return rc;

    /* Kernels before 5.5 know only the 32-bit-result command. */
    struct nvme_passthru_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.opcode = opcode;
    cmd.nsid = nsid;
    cmd.addr = (uint64_t)(uintptr_t)data;
    cmd.data_len = size;
    cmd.cdw10 = cdw10;
    cmd.timeout_ms = QW_NVME_TIMEOUT_MS;
    return t->ioctl_node(t->context, fd, NVME_IOCTL_ADMIN_CMD, &cmd);
}

/* Always asks for the controller's log, never one namespace's. */
static int send_get_log_page(const qw_nvme_transport* t, int fd, uint8_t log_id, uint8_t* page,
                             uint32_t size) {
    return qw_nvme_admin(t, fd, kGetLogPage, kAllNamespaces, log_cdw10(log_id, size), page, size);
}

/* -value without overflow: INT_MIN keeps its 32 bits. */
static int32_t negate(int value) {
    return (int32_t)(0u - (uint32_t)value);
}

static int get_log(const qw_nvme_transport* transport, const char* device, uint8_t log_id,
                   uint8_t* page, uint32_t size, int32_t* status) {
    /* Cleared first so every early return leaves status at 0 unless a path below sets it. */
    if (status) *status = 0;
    if (transport == NULL || device == NULL || device[0] == '\0' || page == NULL)
        return QW_SMART_NO_DEVICE;
    /* Zeroed before sending so that bytes the controller does not transfer read as zero. */
    memset(page, 0, size);

    int fd = transport->open_node(transport->context, device);
    if (fd < 0) {
        if (status) *status = negate(fd);
        return QW_SMART_OPEN_FAILED;
    }
    int rc = send_get_log_page(transport, fd, log_id, page, size);
    /* Closed before the result is examined, so the descriptor is released on success and on both
       failure kinds alike. */
    transport->close_node(transport->context, fd);
    if (rc != 0) {
        /* -errno from the kernel, or the controller's positive NVMe status */
        if (status) *status = rc < 0 ? negate(rc) : (int32_t)rc;
        /* Cleared again so that a failed read never hands partial data to a caller that decodes it
           anyway. */
        memset(page, 0, size);
        return rc < 0 ? QW_SMART_READ_FAILED : QW_SMART_DEVICE_STATUS;
    }
    return QW_SMART_OK;
}

int qw_nvme_get_smart_log(const qw_nvme_transport* transport, const char* device,
                          uint8_t page[QW_SMART_LOG_SIZE], int32_t* status) {
    return get_log(transport, device, kSmartLogId, page, QW_SMART_LOG_SIZE, status);
}

int qw_nvme_get_selftest_log(const qw_nvme_transport* transport, const char* device,
                             uint8_t page[QW_NVME_SELFTEST_LOG_SIZE], int32_t* status) {
    return get_log(transport, device, kSelfTestLogId, page, QW_NVME_SELFTEST_LOG_SIZE, status);
}

static uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    /* Little-endian: starts at the most significant byte 7 and shifts each lower byte in, so bytes
       01 00 00 00 00 00 00 00 give 1. */
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

static qw_u128 le128(const uint8_t* p) {
    qw_u128 v;
    v.low = le64(p);
    v.high = le64(p + 8);
    return v;
}

int qw_smart_decode(const uint8_t page[QW_SMART_LOG_SIZE], qw_smart_result* result) {
    if (page == NULL || result == NULL) return QW_SMART_NO_DEVICE;
    memset(result, 0, sizeof *result);
    /* Bytes 1-2 hold the composite temperature in kelvins, low byte first: 0137h is 311 K, which
       gives 37.85 °C. An all-zero field gives -273.15, which the range check below marks invalid. */
    const unsigned kelvins = (unsigned)page[1] | ((unsigned)page[2] << 8);
    result->temperature_celsius = (double)kelvins - 273.15;
    result->temperature_valid =
        result->temperature_celsius >= -20.0 && result->temperature_celsius <= 120.0;
    result->critical_warning = page[0];
    result->available_spare = page[3];
    result->spare_threshold = page[4];
    result->percentage_used = page[5];
    result->data_units_written = le128(page + 48);
    result->power_on_hours = le128(page + 128);
    result->media_errors = le128(page + 160);
    result->error_log_entries = le128(page + 176);
    /* Four bytes assembled low byte first, so the value reads the same on any host byte order. */
    result->critical_temperature_minutes = (uint32_t)page[196] | ((uint32_t)page[197] << 8) |
                                           ((uint32_t)page[198] << 16) |
                                           ((uint32_t)page[199] << 24);
    /* Both values are percentages; anything above 100 is reported as code 4, but the record stays
       filled for the caller to use. */
    return result->available_spare <= 100 && result->spare_threshold <= 100 ? QW_SMART_OK
                                                                            : QW_SMART_OUT_OF_RANGE;
}

int qw_nvme_read_smart_with(const qw_nvme_transport* transport, const char* device,
                            qw_smart_result* result, int32_t* status) {
    if (status) *status = 0;
    /* Unlike get_log, this checks no transport; a null transport is caught one call down in
       get_log. */
    if (device == NULL || device[0] == '\0' || result == NULL) return QW_SMART_NO_DEVICE;
    memset(result, 0, sizeof *result);
    uint8_t page[QW_SMART_LOG_SIZE];
    int code = qw_nvme_get_smart_log(transport, device, page, status);
    if (code != QW_SMART_OK) return code;
    /* Returns decode's code: 0, or 4 when a spare value exceeds 100. */
    return qw_smart_decode(page, result);
}

int qw_nvme_read_smart(const char* device, qw_smart_result* result, int32_t* status) {
    return qw_nvme_read_smart_with(qw_nvme_linux_transport(), device, result, status);
}
