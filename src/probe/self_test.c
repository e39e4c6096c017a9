/* Self-test commands for ATA and NVMe disks; see self_test.h. */
#define _GNU_SOURCE
#include "probe/self_test.h"

#include <errno.h>
#include <string.h>

#include "probe/ata_command.h"
#include "probe/ata_page.h"

/* Opcodes, subcommands and page sizes the two self-test sequences send; kSmart is the ATA command
   code, while the D0h and D4h values are its subcommands. */
enum {
    kSmart = 0xB0,
    kCheckPowerMode = 0xE5,
    kSmartReadData = 0xD0,
    kExecuteOfflineImmediate = 0xD4,
    /* EXECUTE OFF-LINE IMMEDIATE's LBA low in off-line mode; 81h/82h would be captive. */
    kAtaShort = 0x01,
    kAtaExtended = 0x02,
    kAtaAbort = 0x7F,

    kNvmeIdentify = 0x06,
    kNvmeDeviceSelfTest = 0x14,
    kIdentifyController = 0x01, /* CNS */
    kIdentifySize = 4096,
    kNvmeShort = 0x1,
    kNvmeExtended = 0x2,
    kNvmeAbort = 0xF,
    /* The NVMe short test must end within two minutes; the controller gives no estimate. */
    kNvmeShortMinutes = 2
};
/* Namespace ID that makes an NVMe admin command apply to the whole controller. */
static const uint32_t kAllNamespaces = 0xFFFFFFFFu;

static int32_t negate(int value) {
    /* The subtraction is done unsigned so that negating INT_MIN does not overflow; -13 (an -errno)
       becomes 13. */
    return (int32_t)(0u - (uint32_t)value);
}

void qw_ata_self_test_facts(const uint8_t d[512], qw_self_test_info* info) {
    /* The capability byte must have both bit 0 and bit 4 set for the disk to count as able to run
       these tests. */
    const uint8_t capability = d[367];
    info->supported = (capability & 0x01) != 0 && (capability & 0x10) != 0;
    /* Byte 363: the status in bits 7:4 (Fh: in progress), the tens of percent left in 3:0. */
    info->in_progress = (d[363] >> 4) == 0x0F;
    const unsigned left = d[363] & 0x0F;
    /* A left value above 10 gives 0%. Example: byte 363 = F3h means in progress with 3 tenths
       left, so percent_done = 100 - 30 = 70. */
    info->percent_done = info->in_progress && left <= 10 ? (uint8_t)(100 - 10 * left) : 0;
    /* Bytes 372 and 373 hold the short and extended test times in minutes. */
    info->short_minutes = d[372];
    /* FFh: the extended test's minutes do not fit a byte and are in the word at 375. */
    info->extended_minutes =
        d[373] == 0xFF ? (uint32_t)d[375] | ((uint32_t)d[376] << 8) : (uint32_t)d[373];
}

static int ata_refusal(int outcome, int32_t code, int32_t* status) {
    *status = code;
    /* Only a transport error counts as a failed command; any other outcome that is not SENT means
       the disk or adapter refused, and the raw code goes to `status`. */
    return outcome == QW_ATA_SEND_IO_ERROR ? QW_SELF_TEST_COMMAND_FAILED : QW_SELF_TEST_REFUSED;
}

static int ata_sequence(const qw_ata_transport* t, int fd, int action, qw_self_test_info* info,
                        int32_t* status) {
    static const qw_ata_command check = {QW_ATA_NON_DATA, 0, 0, 0, 0, kCheckPowerMode};
    /* Both SMART commands carry 4Fh and C2h, the register signature that SMART commands require. */
    static const qw_ata_command read_data = {QW_ATA_PIO_IN, kSmartReadData, 0, 0x4F, 0xC2, kSmart};
    qw_ata_sense sense;
    int32_t code = 0;
    int outcome = qw_ata_send(t, fd, &check, NULL, &sense, &code);
    if (outcome != QW_ATA_SENT) return ata_refusal(outcome, code, status);
    /* Without its registers the answer cannot tell standby; asking on could wake the disk. */
    if (!sense.has_registers) return ata_refusal(QW_ATA_SEND_OTHER, code, status);
    /* A count of 00h or 01h is taken as standby, and nothing more is sent so the disk is not
       woken. */
    if (sense.count == 0x00 || sense.count == 0x01) return QW_SELF_TEST_ASLEEP;

    uint8_t data[QW_ATA_PAGE_SIZE];
    outcome = qw_ata_send(t, fd, &read_data, data, NULL, &code);
    if (outcome != QW_ATA_SENT) return ata_refusal(outcome, code, status);
    /* Every byte of the page is used only after qw_ata_checksum_ok accepts it. */
    if (!qw_ata_checksum_ok(data)) return QW_SELF_TEST_BAD_DATA;
    qw_ata_self_test_facts(data, info);
    if (!info->supported) return QW_SELF_TEST_UNSUPPORTED;
    /* A running test blocks starting another one; only a stop request may go on. */
    if (action != QW_SELF_TEST_STOP && info->in_progress) return QW_SELF_TEST_BUSY;
    /* Disks answer an abort with nothing to abort as an aborted command, which would read as a
     * refusal; there is nothing to stop, and saying so is the true answer. */
    if (action == QW_SELF_TEST_STOP && !info->in_progress) return QW_SELF_TEST_IDLE;

    const uint8_t sub = action == QW_SELF_TEST_SHORT      ? kAtaShort
                        : action == QW_SELF_TEST_EXTENDED ? kAtaExtended
                                                          : kAtaAbort;
    /* Sent without a data buffer and without sense, so only the outcome decides success. */
    const qw_ata_command execute = {QW_ATA_NON_DATA, kExecuteOfflineImmediate, sub, 0x4F, 0xC2,
                                    kSmart};
    outcome = qw_ata_send(t, fd, &execute, NULL, NULL, &code);
    if (outcome != QW_ATA_SENT) return ata_refusal(outcome, code, status);
    return QW_SELF_TEST_OK;
}

static int valid_action(int action) {
    return action == QW_SELF_TEST_SHORT || action == QW_SELF_TEST_EXTENDED ||
           action == QW_SELF_TEST_STOP;
}

int qw_ata_self_test(const qw_ata_transport* transport, const char* device, int action,
                     qw_self_test_info* info, int32_t* status) {
    /* `status` is redirected to a local when it is null, so the code below can always write
       through it. */
    int32_t ignored = 0;
    if (status == NULL) status = &ignored;
    *status = 0;
    if (transport == NULL || device == NULL || device[0] == '\0' || info == NULL ||
        !valid_action(action))
        return QW_SELF_TEST_NO_DEVICE;
    memset(info, 0, sizeof *info);
    /* The descriptor is closed on every path after a successful open, including every early return
       from ata_sequence. */
    const int fd = transport->open_node(transport->context, device);
    if (fd < 0) {
        *status = negate(fd);
        return QW_SELF_TEST_OPEN_FAILED;
    }
    const int code = ata_sequence(transport, fd, action, info, status);
    transport->close_node(transport->context, fd);
    return code;
}

/* An admin command's answer as a code: 0 to go on. */
static int nvme_answer(int rc, int32_t* status) {
    /* A return of -1 means the command succeeded. Callers stop on any code of 0 or more, which is
       why they test `code >= 0`. A positive rc is an NVMe status and counts as a refusal; a
       negative rc is an -errno and counts as a failed command. */
    if (rc == 0) return -1;
    *status = rc < 0 ? negate(rc) : (int32_t)rc;
    return rc < 0 ? QW_SELF_TEST_COMMAND_FAILED : QW_SELF_TEST_REFUSED;
}

static int nvme_sequence(const qw_nvme_transport* t, int fd, int action, qw_self_test_info* info,
                         int32_t* status) {
    uint8_t identify[kIdentifySize];
    memset(identify, 0, sizeof identify);
    int code = nvme_answer(
        qw_nvme_admin(t, fd, kNvmeIdentify, 0, kIdentifyController, identify, sizeof identify),
        status);
    if (code >= 0) return code;
    /* OACS is the little-endian word at bytes 256 and 257 of Identify Controller; bit 4 says
       whether Device Self-test is supported. */
    const unsigned oacs = (unsigned)identify[256] | ((unsigned)identify[257] << 8);
    info->supported = (oacs & 0x10) != 0;
    info->short_minutes = kNvmeShortMinutes;
    /* The extended test time comes from the word at bytes 316 and 317, and is filled in even when
       self-tests turn out to be unsupported. */
    info->extended_minutes = (uint32_t)identify[316] | ((uint32_t)identify[317] << 8);
    if (!info->supported) return QW_SELF_TEST_UNSUPPORTED;

    uint8_t log[QW_NVME_SELFTEST_LOG_SIZE];
    memset(log, 0, sizeof log);
    /* Log page 06h; bits 31:16 hold the number of dwords minus one. Example: 564 bytes / 4 - 1 =
       140 (8Ch), so cdw10 = 008C0006h. */
    const uint32_t log_cdw10 = 0x06u | ((QW_NVME_SELFTEST_LOG_SIZE / 4 - 1) << 16);
    code =
        nvme_answer(qw_nvme_admin(t, fd, 0x02, kAllNamespaces, log_cdw10, log, sizeof log), status);
    if (code >= 0) return code;
    /* Bits 3:0 of byte 0 are nonzero while a test runs, and byte 1's low seven bits give its
       percent complete. */
    info->in_progress = (log[0] & 0x0F) != 0;
    info->percent_done = info->in_progress ? (uint8_t)(log[1] & 0x7F) : 0;
    if (action != QW_SELF_TEST_STOP && info->in_progress) return QW_SELF_TEST_BUSY;
    if (action == QW_SELF_TEST_STOP && !info->in_progress) return QW_SELF_TEST_IDLE;

    const uint32_t stc = action == QW_SELF_TEST_SHORT      ? kNvmeShort
                         : action == QW_SELF_TEST_EXTENDED ? kNvmeExtended
                                                           : kNvmeAbort;
    code = nvme_answer(qw_nvme_admin(t, fd, kNvmeDeviceSelfTest, kAllNamespaces, stc, NULL, 0),
                       status);
    /* A successful self-test command gives -1, which becomes QW_SELF_TEST_OK. */
    return code >= 0 ? code : QW_SELF_TEST_OK;
}

int qw_nvme_self_test(const qw_nvme_transport* transport, const char* device, int action,
                      qw_self_test_info* info, int32_t* status) {
    int32_t ignored = 0;
    if (status == NULL) status = &ignored;
    *status = 0;
    if (transport == NULL || device == NULL || device[0] == '\0' || info == NULL ||
        !valid_action(action))
        return QW_SELF_TEST_NO_DEVICE;
    /* `info` is cleared only after the arguments pass, so on QW_SELF_TEST_NO_DEVICE the caller's
       record is left as it was. */
    memset(info, 0, sizeof *info);
    const int fd = transport->open_node(transport->context, device);
    if (fd < 0) {
        *status = negate(fd);
        return QW_SELF_TEST_OPEN_FAILED;
    }
    const int code = nvme_sequence(transport, fd, action, info, status);
    transport->close_node(transport->context, fd);
    return code;
}
