/* quenwick-smart-helper: reads the SMART / Health Information log (02h) of the named NVMe
 * controllers and prints one line per controller (format in probe/helper_protocol.h).
 *
 * It runs as root through pkexec, so it trusts nothing it is given:
 * - arguments: only 1 to 32 names of the form nvme<digits>, at most 16 characters; anything
 *   else is a usage error and nothing is read;
 * - the node: /dev/NAME must be a character device owned by root whose device number is the
 *   one the kernel's NVMe class gives controller NAME (/sys/class/nvme/NAME/dev). That file is
 *   written by the NVMe driver only, so the match proves the node is that controller's, without
 *   parsing /proc/devices. The node is checked before it is opened (opening an arbitrary
 *   character device can have effects) and the open descriptor again (O_NOFOLLOW, fstat), so
 *   the command goes to the node that was checked;
 * - the command: only Get Log Page 02h, through the probe's transport;
 * - the time: the whole run ends within QW_HELPER_DEADLINE_MS, below the client's limit; a
 *   controller that could no longer be read in time is reported as failed (ETIMEDOUT).
 * No shell, no environment, no other files. Exit 0 after printing; 2 for bad arguments. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "probe/helper_protocol.h"
#include "probe/smart_probe.h"

/* The device number the NVMe class reports for controller `name`, or 0. */
static dev_t controller_devnum(const char* name) {
    char path[64];
    char text[32] = {0};
    unsigned major_no = 0, minor_no = 0;
    char end = 0;
    snprintf(path, sizeof path, "/sys/class/nvme/%s/dev", name);
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0 || sscanf(text, "%u:%u%c", &major_no, &minor_no, &end) != 3 || end != '\n')
        return 0;
    return makedev(major_no, minor_no);
}

static int is_controller_node(const struct stat* st, dev_t expected) {
    return expected != 0 && S_ISCHR(st->st_mode) && st->st_uid == 0 && st->st_rdev == expected;
}

/* The transport's open: the node must still be the checked one once it is open. */
static int checked_open(void* context, const char* path) {
    dev_t expected = *(const dev_t*)context;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || !is_controller_node(&st, expected)) {
        close(fd);
        return -ENODEV;
    }
    return fd;
}

static int read_controller(const char* name, uint8_t page[QW_SMART_LOG_SIZE], int32_t* status) {
    char node[32];
    struct stat st;
    snprintf(node, sizeof node, "/dev/%s", name);
    dev_t expected = controller_devnum(name);
    if (lstat(node, &st) != 0) {
        *status = errno;
        return QW_SMART_OPEN_FAILED;
    }
    if (!is_controller_node(&st, expected)) {
        *status = ENODEV;
        return QW_SMART_OPEN_FAILED;
    }
    const qw_nvme_transport* linux_transport = qw_nvme_linux_transport();
    qw_nvme_transport transport = *linux_transport;
    transport.context = &expected;
    transport.open_node = checked_open;
    return qw_nvme_get_smart_log(&transport, node, page, status);
}

static uint64_t monotonic_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

int main(int argc, char** argv) {
    if (!qw_helper_args_valid(argc, (const char* const*)argv)) {
        fputs("usage: quenwick-smart-helper nvmeN [nvmeN ...]  (1 to 32 controller names)\n",
              stderr);
        return 2;
    }
    const uint64_t start = monotonic_ms();
    for (int i = 1; i < argc; ++i) {
        uint8_t page[QW_SMART_LOG_SIZE];
        int32_t status = ETIMEDOUT;
        int code = QW_SMART_READ_FAILED;
        if (qw_helper_read_fits(monotonic_ms() - start))
            code = read_controller(argv[i], page, &status);
        char line[QW_HELPER_LINE_MAX];
        size_t n = qw_helper_format_line(line, sizeof line, argv[i], code, status,
                                         code == QW_SMART_OK ? page : NULL);
        fwrite(line, 1, n, stdout);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
