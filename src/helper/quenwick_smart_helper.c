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
 * - the time: the disks are read at once, one command at a time on each (helper/helper_run.h);
 *   a command is sent only when its time limit fits before QW_HELPER_DEADLINE_MS, below the
 *   client's limit; a disk whose next command no longer fits is reported as failed (ETIMEDOUT).
 * No shell, no environment, no other files. Exit 0 after printing; 2 for bad arguments. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "helper/helper_node.h"
#include "helper/helper_run.h"
#include "probe/ata_probe.h"
#include "probe/helper_protocol.h"
#include "probe/smart_probe.h"

static int open_checked(const char* name, int flags, char* node, size_t cap,
                        qw_helper_checked** out) {
    return qw_helper_prepare_checked("", name, flags, node, cap, out);
}

static int open_ata(void* context, const char* name, char* node, size_t cap,
                    qw_ata_transport* transport) {
    (void)context;
    qw_helper_checked* c = NULL;
    /* Read-only and non-blocking, as the probe's own transport opens it. */
    const int refused = open_checked(name, O_RDONLY | O_NONBLOCK, node, cap, &c);
    if (refused != 0) return refused;
    /* Asked again right before the open: the scan's answer can be minutes old after a password
     * prompt, and any command would wake the disk. */
    if (qw_helper_runtime_suspended("", name)) {
        free(c);
        return QW_HELPER_LEFT_ASLEEP;
    }
    *transport = *qw_ata_linux_transport();
    transport->context = c;
    transport->open_node = qw_helper_checked_open;
    return 0;
}

static int open_nvme(void* context, const char* name, char* node, size_t cap,
                     qw_nvme_transport* transport) {
    (void)context;
    qw_helper_checked* c = NULL;
    const int refused = open_checked(name, O_RDONLY, node, cap, &c);
    if (refused != 0) return refused;
    *transport = *qw_nvme_linux_transport();
    transport->context = c;
    transport->open_node = qw_helper_checked_open;
    return 0;
}

static void release(void* context, void* transport_context) {
    (void)context;
    free(transport_context);
}

static uint64_t monotonic_ms(void* context) {
    (void)context;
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
    const qw_helper_source source = {NULL, open_ata, open_nvme, release, monotonic_ms};
    if (qw_helper_read_all(&source, argc - 1, (const char* const*)argv + 1, stdout) != 0) return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
