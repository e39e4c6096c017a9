/* The ATA health probe on Linux: SAT ATA PASS-THROUGH (16) through SG_IO. */
#define _GNU_SOURCE
#include "probe/ata_probe.h"

#include "probe/ata_command.h"

#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

const uint8_t qw_ata_statistics_page_numbers[QW_ATA_STATISTICS_PAGES] = {1, 5, 7};

static int linux_open(void* context, const char* path) {
    (void)context;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

static int linux_ioctl(void* context, int fd, unsigned long request, void* argument) {
    (void)context;
    int rc = ioctl(fd, request, argument);
    return rc >= 0 ? rc : -errno;
}

static void linux_close(void* context, int fd) {
    (void)context;
    close(fd);
}

static const qw_ata_transport kLinuxTransport = {NULL, linux_open, linux_ioctl, linux_close};

const qw_ata_transport* qw_ata_linux_transport(void) {
    return &kLinuxTransport;
}

int qw_ata_return_status(const qw_ata_sense* sense) {
    if (sense == NULL || !sense->has_registers) return QW_ATA_STATUS_UNKNOWN;
    if (sense->lba_mid == 0x4F && sense->lba_high == 0xC2) return QW_ATA_STATUS_PASSED;
    if (sense->lba_mid == 0xF4 && sense->lba_high == 0x2C) return QW_ATA_STATUS_FAILING;
    return QW_ATA_STATUS_UNKNOWN;
}

/* ATA commands and SMART sub-commands (features). */
enum {
    kCheckPowerMode = 0xE5,
    kIdentify = 0xEC,
    kSmart = 0xB0,
    kReadLogExt = 0x2F,
    kSmartReadData = 0xD0,
    kSmartReadThresholds = 0xD1,
    kSmartReadLog = 0xD5,
    kSmartReturnStatus = 0xDA,
    kSelfTestLog = 0x06,
    kLogDirectory = 0x00,
    kDeviceStatistics = 0x04
};

/* ATA PASS-THROUGH (16) byte 1: protocol in bits 4:1, EXTEND in bit 0. Byte 2: CK_COND (bit 5),
 * T_DIR from the device (bit 3), BYT_BLOK (bit 2), T_LENGTH in COUNT (2). */
enum {
    kNonData = 3 << 1,
    kPioIn = 4 << 1,
    kExtend = 0x01,
    kCheckCondition = 0x20,
    kDataInFlags = 0x0E
};

typedef qw_ata_command command;
_Static_assert((int)kNonData == (int)QW_ATA_NON_DATA && (int)kPioIn == (int)QW_ATA_PIO_IN,
               "one protocol encoding");

/* One disk's reading: where the commands go, and in which pass-through form. */
typedef struct session {
    const qw_ata_transport* t;
    int fd;
    /* ATA PASS-THROUGH (12) instead of (16): for a USB bridge that refuses the 16-byte form,
     * as udev's ata_id falls back. It cannot carry 48-bit commands (READ LOG EXT). */
    int short_cdb;
} session;

/* Builds the CDB; returns its length (16, or 12 for the short form). */
static unsigned build_cdb(const session* s, const command* c, uint8_t cdb[16]) {
    memset(cdb, 0, 16);
    const int data_in = (c->protocol & ~kExtend) == kPioIn;
    /* CK_COND only where the registers are the answer: on data-in commands some hosts fail an
     * otherwise good transfer (QEMU's AHCI leaves DRQ set) and some bridges send no sense. */
    const uint8_t flags = data_in ? kDataInFlags : kCheckCondition;
    if (s->short_cdb) {
        cdb[0] = 0xA1;
        cdb[1] = (uint8_t)(c->protocol & ~kExtend);
        cdb[2] = flags;
        cdb[3] = c->features;
        cdb[4] = data_in ? 1 : 0;
        cdb[5] = c->lba_low;
        cdb[6] = c->lba_mid;
        cdb[7] = c->lba_high;
        cdb[9] = c->command;
        return 12;
    }
    cdb[0] = 0x85;
    cdb[1] = c->protocol;
    cdb[2] = flags;
    cdb[4] = c->features;
    cdb[6] = data_in ? 1 : 0;
    cdb[8] = c->lba_low;
    cdb[10] = c->lba_mid;
    cdb[12] = c->lba_high;
    cdb[14] = c->command;
    return 16;
}

/* How one command ended. */
enum {
    kDone = QW_ATA_SENT,
    kIoError = QW_ATA_SEND_IO_ERROR,
    kAborted = QW_ATA_SEND_ABORTED,
    kIllegal = QW_ATA_SEND_ILLEGAL,
    kOtherSense = QW_ATA_SEND_OTHER
};

typedef struct answer {
    int outcome;
    int32_t status; /* errno for kIoError; key << 16 | ASC << 8 | ASCQ for sense outcomes */
    qw_ata_sense sense;
} answer;

static int32_t sense_code(const qw_ata_sense* s) {
    return (int32_t)(((uint32_t)s->key << 16) | ((uint32_t)s->asc << 8) | s->ascq);
}

/* Sends one command; `data` is a 512-byte buffer for data-in commands, else NULL. Success is
 * decided by SCSI status and sense key, never by resid: an aborted transfer reports resid 0
 * and leaves the buffer as it was. */
static answer run_command(const session* s, const command* c, uint8_t* data) {
    answer a;
    memset(&a, 0, sizeof a);
    uint8_t cdb[16];
    uint8_t sense[QW_ATA_SENSE_MAX];
    memset(sense, 0, sizeof sense);
    const unsigned cdb_len = build_cdb(s, c, cdb);
    if (data) memset(data, 0, QW_ATA_PAGE_SIZE);

    sg_io_hdr_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.interface_id = 'S';
    hdr.cmdp = cdb;
    hdr.cmd_len = (unsigned char)cdb_len;
    hdr.sbp = sense;
    hdr.mx_sb_len = sizeof sense;
    hdr.dxfer_direction = data ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    hdr.dxferp = data;
    hdr.dxfer_len = data ? QW_ATA_PAGE_SIZE : 0;
    hdr.timeout = data ? QW_ATA_DATA_TIMEOUT_MS : QW_ATA_TIMEOUT_MS;

    const int rc = s->t->ioctl_node(s->t->context, s->fd, SG_IO, &hdr);
    if (rc < 0) {
        a.outcome = kIoError;
        a.status = (int32_t)(0u - (uint32_t)rc);
        return a;
    }
    /* Host codes NO_CONNECT, BUS_BUSY, TIME_OUT and the driver's timeout mean the command
     * never completed; smartmontools maps them the same way. */
    const unsigned driver = hdr.driver_status & 0x0F;
    if ((hdr.host_status >= 1 && hdr.host_status <= 3) || driver == 0x06) {
        a.outcome = kIoError;
        a.status = ETIMEDOUT;
        return a;
    }
    if (hdr.host_status != 0 || (driver != 0 && driver != 0x08)) {
        a.outcome = kIoError;
        a.status = EIO;
        return a;
    }
    size_t written = hdr.sb_len_wr;
    if (written > sizeof sense) written = sizeof sense;
    const int has_sense = qw_ata_sense_parse(sense, written, &a.sense);
    const unsigned scsi = hdr.status & 0x7E;
    if (scsi == 0x00 && !has_sense) {
        a.outcome = kDone;
        return a;
    }
    if ((scsi != 0x00 && scsi != 0x02) || !has_sense) {
        /* BUSY, RESERVATION CONFLICT, or CHECK CONDITION that came without sense data. */
        a.outcome = kOtherSense;
        return a;
    }
    a.status = sense_code(&a.sense);
    switch (a.sense.key) {
        case QW_SENSE_NO_SENSE:
        case QW_SENSE_RECOVERED_ERROR:
            a.outcome = kDone;
            break;
        case QW_SENSE_ABORTED_COMMAND:
            a.outcome = kAborted;
            break;
        case QW_SENSE_ILLEGAL_REQUEST:
            a.outcome = kIllegal;
            break;
        default:
            a.outcome = kOtherSense;
            break;
    }
    return a;
}

int qw_ata_send(const qw_ata_transport* transport, int fd, const qw_ata_command* c, uint8_t* data,
                qw_ata_sense* sense, int32_t* status) {
    const session s = {transport, fd, 0};
    const answer a = run_command(&s, c, data);
    if (sense) *sense = a.sense;
    if (status) *status = a.status;
    return a.outcome;
}

static const command kCheckPower = {kNonData, 0, 0, 0, 0, kCheckPowerMode};
static const command kIdentifyDevice = {kPioIn, 0, 0, 0, 0, kIdentify};
static const command kReadData = {kPioIn, kSmartReadData, 0, 0x4F, 0xC2, kSmart};
static const command kReadThresholds = {kPioIn, kSmartReadThresholds, 0, 0x4F, 0xC2, kSmart};
static const command kReturnStatus = {kNonData, kSmartReturnStatus, 0, 0x4F, 0xC2, kSmart};
static const command kReadSelfTestLog = {kPioIn, kSmartReadLog, kSelfTestLog, 0x4F, 0xC2, kSmart};

static command read_log_ext(uint8_t log, uint8_t page) {
    command c = {kPioIn | kExtend, 0, log, page, 0, kReadLogExt};
    return c;
}

/* What an answer that ends the reading means; -1 when the reading goes on. */
static int ending(const answer* a, int32_t* status) {
    if (a->outcome == kDone) return -1;
    *status = a->status;
    if (a->outcome == kIoError) return QW_ATA_COMMAND_FAILED;
    return QW_ATA_REFUSED;
}

/* A transport failure (timeout, host error) ends the reading: a disk that timed out once is sent
 * nothing more. What it already said stays when that was "failing": the drive's own verdict is
 * worth more than the pages it could not send. Returns the code to end with. */
static int transport_failed(const answer* a, const qw_ata_pages* pages, int32_t* status) {
    if (pages->smart_status == QW_ATA_STATUS_FAILING) return QW_ATA_OK;
    *status = a->status;
    return QW_ATA_COMMAND_FAILED;
}

/* The optional pages: a disk that declines one (ABORTED, ILLEGAL REQUEST) just lacks it; a
 * transport failure ends the reading. Returns -1 to go on, else a code. */
static int optional_page(const session* s, const command* c, uint8_t* data, uint32_t bit,
                         qw_ata_pages* pages, int32_t* status) {
    answer a = run_command(s, c, data);
    if (a.outcome == kDone) {
        pages->present |= bit;
        return -1;
    }
    if (a.outcome == kIoError) return transport_failed(&a, pages, status);
    memset(data, 0, QW_ATA_PAGE_SIZE);
    return -1;
}

static int read_statistics(const session* s, qw_ata_pages* pages, int32_t* status) {
    uint8_t directory[QW_ATA_PAGE_SIZE];
    command c = read_log_ext(kLogDirectory, 0);
    answer a = run_command(s, &c, directory);
    if (a.outcome == kIoError) return transport_failed(&a, pages, status);
    if (a.outcome != kDone || qw_ata_word(directory, 0) != 0x0001) return -1;
    const unsigned count = qw_ata_word(directory, kDeviceStatistics);
    if (count == 0) return -1;

    uint8_t list[QW_ATA_PAGE_SIZE];
    c = read_log_ext(kDeviceStatistics, 0);
    a = run_command(s, &c, list);
    if (a.outcome == kIoError) return transport_failed(&a, pages, status);
    if (a.outcome != kDone || qw_ata_word(list, 0) != 0x0001 || list[2] != 0) return -1;
    const unsigned entries = list[8];
    for (unsigned i = 0; i < QW_ATA_STATISTICS_PAGES; ++i) {
        const uint8_t wanted = qw_ata_statistics_page_numbers[i];
        int listed = 0;
        for (unsigned e = 0; e < entries && 9 + e < QW_ATA_PAGE_SIZE; ++e)
            if (list[9 + e] == wanted) listed = 1;
        if (!listed || wanted >= count) continue;
        c = read_log_ext(kDeviceStatistics, wanted);
        int code = optional_page(s, &c, pages->statistics[i],
                                 (uint32_t)QW_ATA_HAS_STATISTICS_1 << i, pages, status);
        if (code >= 0) return code;
    }
    return -1;
}

/* SMART READ DATA. The page is kept whenever the disk sent one that is not all zero: its
 * checksum and revision are the decoder's to weigh, as smartctl weighs them. Without it the
 * reading goes on when RETURN STATUS already answered; otherwise the answer ends it. */
static int read_smart_data(const session* s, qw_ata_pages* pages, int32_t* status) {
    const int answered = pages->smart_status != QW_ATA_STATUS_UNKNOWN;
    answer a = run_command(s, &kReadData, pages->smart_data);
    if (a.outcome == kIoError) return transport_failed(&a, pages, status);
    if (a.outcome == kDone && !qw_ata_page_all_zero(pages->smart_data)) {
        pages->present |= QW_ATA_HAS_SMART_DATA;
        return -1;
    }
    memset(pages->smart_data, 0, QW_ATA_PAGE_SIZE);
    if (answered) return -1;
    if (a.outcome == kAborted) {
        /* With SMART turned off every SMART command but ENABLE aborts. */
        *status = a.status;
        return QW_ATA_SMART_OFF;
    }
    if (a.outcome == kDone) {
        *status = QW_ATA_HAS_SMART_DATA;
        return QW_ATA_BAD_DATA;
    }
    *status = a.status;
    return QW_ATA_REFUSED;
}

static int read_sequence(session* s, qw_ata_pages* pages, int32_t* status) {
    int code;
    answer a = run_command(s, &kCheckPower, NULL);
    if (a.outcome == kIllegal) {
        /* Some USB bridges know only the 12-byte form; asked once in it before giving up. */
        s->short_cdb = 1;
        const answer short_form = run_command(s, &kCheckPower, NULL);
        if (short_form.outcome == kDone || short_form.outcome == kIoError) a = short_form;
        if (short_form.outcome != kDone) s->short_cdb = 0;
    }
    if ((code = ending(&a, status)) >= 0) return code;
    /* Without its registers the answer says nothing about the power state; asking on could wake
     * the disk. */
    if (!a.sense.has_registers) {
        *status = sense_code(&a.sense);
        return QW_ATA_REFUSED;
    }
    /* COUNT 00h standby, 01h standby (Standby_y); 80h-83h idle, FFh active. */
    if (a.sense.count == 0x00 || a.sense.count == 0x01) return QW_ATA_ASLEEP;

    a = run_command(s, &kIdentifyDevice, pages->identify);
    if ((code = ending(&a, status)) >= 0) return code;
    if (!qw_ata_identify_valid(pages->identify)) {
        *status = QW_ATA_HAS_IDENTIFY;
        return QW_ATA_BAD_DATA;
    }
    pages->present |= QW_ATA_HAS_IDENTIFY;
    if (qw_ata_identify_says_no_smart(pages->identify)) return QW_ATA_NO_SMART;
    if (qw_ata_identify_says_smart_off(pages->identify)) return QW_ATA_SMART_OFF;

    /* The drive's own verdict first, before any page: a failing drive's pages are the likeliest
     * to be broken, and its verdict must not depend on them. */
    a = run_command(s, &kReturnStatus, NULL);
    if (a.outcome == kIoError) {
        *status = a.status;
        return QW_ATA_COMMAND_FAILED;
    }
    pages->smart_status =
        a.outcome == kDone ? qw_ata_return_status(&a.sense) : QW_ATA_STATUS_UNKNOWN;

    if ((code = read_smart_data(s, pages, status)) >= 0) return code;

    /* Thresholds are obsolete since ATA-3; a disk that declines them still has its table. */
    if ((pages->present & QW_ATA_HAS_SMART_DATA) != 0 &&
        (code = optional_page(s, &kReadThresholds, pages->thresholds, QW_ATA_HAS_THRESHOLDS, pages,
                              status)) >= 0)
        return code;

    if (qw_ata_identify_selftest_log(pages->identify) ||
        ((pages->present & QW_ATA_HAS_SMART_DATA) != 0 &&
         qw_ata_smart_data_selftest(pages->smart_data))) {
        if ((code = optional_page(s, &kReadSelfTestLog, pages->selftest_log,
                                  QW_ATA_HAS_SELFTEST_LOG, pages, status)) >= 0)
            return code;
    }
    if (qw_ata_identify_gp_logging(pages->identify) && !s->short_cdb) {
        if ((code = read_statistics(s, pages, status)) >= 0) return code;
    }
    return QW_ATA_OK;
}

int qw_ata_read_pages(const qw_ata_transport* transport, const char* device, qw_ata_pages* pages,
                      int32_t* status) {
    int32_t ignored = 0;
    if (status == NULL) status = &ignored;
    *status = 0;
    if (transport == NULL || device == NULL || device[0] == '\0' || pages == NULL)
        return QW_ATA_NO_DEVICE;
    memset(pages, 0, sizeof *pages);
    const int fd = transport->open_node(transport->context, device);
    if (fd < 0) {
        *status = (int32_t)(0u - (uint32_t)fd);
        return QW_ATA_OPEN_FAILED;
    }
    session s = {transport, fd, 0};
    const int code = read_sequence(&s, pages, status);
    transport->close_node(transport->context, fd);
    /* Nothing half-read leaves the probe. */
    if (code != QW_ATA_OK) memset(pages, 0, sizeof *pages);
    return code;
}
