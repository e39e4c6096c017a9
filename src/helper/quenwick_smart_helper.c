/* quenwick-smart-helper: reads the health data of the named disks and prints one line per
 * name (format in probe/helper_protocol.h): the SMART / Health Information log (02h) of an
 * NVMe controller (nvme0), or the ATA pages of a SATA disk (sda).
 *
 * It runs as root through pkexec, so it trusts nothing it is given:
 * - arguments: only 1 to 32 names of the form nvme<digits> (at most 16 characters) or
 *   sd<one to three lowercase letters>; anything else is a usage error and nothing is read;
 * - the node: /dev/NAME must be the device the kernel names NAME (helper/helper_node.h: for
 *   NVMe a root-owned character device whose number is in /sys/class/nvme/NAME/dev; for ATA a
 *   root-owned block device whose number is in /sys/class/block/NAME/dev, a whole disk on
 *   libata or behind USB with udev's ID_ATA=1). Those files are written by the kernel only, so
 *   the match proves the node is that device's. The node is checked before it is opened
 *   (opening an arbitrary device can have effects) and the open descriptor again (O_NOFOLLOW,
 *   fstat), so the commands go to the node that was checked;
 * - the commands: only Get Log Page 02h for NVMe; for ATA only the probe's read-only list
 *   (CHECK POWER MODE, IDENTIFY, SMART READ DATA / THRESHOLDS / RETURN STATUS / READ LOG 06h,
 *   READ LOG EXT of the log directory and Device Statistics), through the probes' transports.
 * - sleep: an ATA disk the kernel has runtime-suspended is checked right before it is opened and
 *   left asleep (code 5);
 * - the time: the whole run ends within QW_HELPER_DEADLINE_MS, below the client's limit; a
 *   name that could no longer be read in time is reported as failed (ETIMEDOUT).
 * No shell, no environment, no other files. Exit 0 after printing; 2 for bad arguments. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "helper/helper_node.h"
#include "probe/ata_probe.h"
#include "probe/helper_protocol.h"
#include "probe/smart_probe.h"

typedef struct checked {
    const char* name;
    dev_t expected;
    int flags;
} checked;

/* The transports' open: the node must still be the checked one once it is open. */
static int checked_open(void* context, const char* path) {
    const checked* c = (const checked*)context;
    int fd = open(path, c->flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !qw_helper_node_matches(&st, c->name, c->expected)) {
        close(fd);
        return -ENODEV;
    }
    return fd;
}

/* `in_time`: 0 when the deadline leaves no time for the read; it is reported as timed out. */
static void read_controller(const char* name, int in_time) {
    uint8_t page[QW_SMART_LOG_SIZE];
    int32_t status = 0;
    int code;
    char node[64];
    checked c = {name, 0, O_RDONLY};
    const int refused = qw_helper_check_node("", name, node, sizeof node, &c.expected);
    if (!in_time) {
        status = ETIMEDOUT;
        code = QW_SMART_READ_FAILED;
    } else if (refused != 0) {
        status = refused;
        code = QW_SMART_OPEN_FAILED;
    } else {
        qw_nvme_transport transport = *qw_nvme_linux_transport();
        transport.context = &c;
        transport.open_node = checked_open;
        code = qw_nvme_get_smart_log(&transport, node, page, &status);
    }
    char line[QW_HELPER_LINE_MAX];
    size_t n = qw_helper_format_line(line, sizeof line, name, code, status,
                                     code == QW_SMART_OK ? page : NULL);
    fwrite(line, 1, n, stdout);
    /* Each line as soon as it is read: a client that must stop the run keeps what arrived. */
    fflush(stdout);
}

static void read_ata_disk(const char* name, int in_time) {
    static qw_ata_pages pages;
    static char line[QW_HELPER_ATA_LINE_MAX];
    int32_t status = 0;
    int code;
    char node[64];
    /* Read-only and non-blocking, as the probe's own transport opens it. */
    checked c = {name, 0, O_RDONLY | O_NONBLOCK};
    const int refused = qw_helper_check_node("", name, node, sizeof node, &c.expected);
    if (!in_time) {
        status = ETIMEDOUT;
        code = QW_ATA_COMMAND_FAILED;
    } else if (refused != 0) {
        status = refused;
        code = QW_ATA_OPEN_FAILED;
    } else if (qw_helper_runtime_suspended("", name)) {
        /* Suspended since the scan looked: left asleep, as the scan would have left it. */
        code = QW_ATA_ASLEEP;
    } else {
        qw_ata_transport transport = *qw_ata_linux_transport();
        transport.context = &c;
        transport.open_node = checked_open;
        code = qw_ata_read_pages(&transport, node, &pages, &status);
    }
    size_t n = qw_helper_format_ata_line(line, sizeof line, name, code, status, &pages);
    fwrite(line, 1, n, stdout);
    fflush(stdout);
}

static uint64_t monotonic_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

int main(int argc, char** argv) {
    if (!qw_helper_args_valid(argc, (const char* const*)argv)) {
        fputs("usage: quenwick-smart-helper NAME [NAME ...]  (1 to 32 names: nvmeN or sdX)\n",
              stderr);
        return 2;
    }
    const uint64_t start = monotonic_ms();
    for (int i = 1; i < argc; ++i) {
        if (qw_helper_ata_name(argv[i])) {
            read_ata_disk(argv[i], qw_helper_read_fits(monotonic_ms() - start, QW_ATA_TIMEOUT_MS));
        } else {
            read_controller(argv[i],
                            qw_helper_read_fits(monotonic_ms() - start, QW_NVME_TIMEOUT_MS));
        }
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
