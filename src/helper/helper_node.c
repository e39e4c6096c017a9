/*
 * Decides whether root + "/dev/NAME" is the kernel's own node for NAME, and carries that decision
 * through to the open. qw_helper_expected_devnum derives the expected device number from sysfs,
 * and from udev's data file for USB disks. qw_helper_check_node compares that number with an lstat
 * of the node. qw_helper_prepare_checked stores the number in a heap qw_helper_checked, which
 * qw_helper_checked_open takes as its context to fstat the opened descriptor against the same
 * number. A device number of 0 means refusal throughout.
 */
#define _GNU_SOURCE
#include "helper/helper_node.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "probe/helper_protocol.h"

/* Reads a small sysfs or udev file whole into `text`; the length, or -1. */
static ssize_t read_small(const char* path, char* text, size_t cap) {
    /* O_NOFOLLOW refuses a symlink in the last component, and one read of cap - 1 bytes leaves
       room for the NUL, so a longer file is cut short. */
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    ssize_t n = read(fd, text, cap - 1);
    close(fd);
    if (n < 0) return -1;
    text[n] = '\0';
    return n;
}

static dev_t parse_devnum(const char* path) {
    char text[32];
    unsigned major_no = 0, minor_no = 0;
    char end = 0;
    if (read_small(path, text, sizeof text) <= 0) return 0;
    /* The trailing %c must be a newline: "8:0\n" gives makedev(8, 0), while "8:0" without a
       newline, "8:0x" or a missing minor all give 0. */
    if (sscanf(text, "%u:%u%c", &major_no, &minor_no, &end) != 3 || end != '\n') return 0;
    return makedev(major_no, minor_no);
}

/* 1 when a component of `path` is `prefix` followed by one or more digits (ata1, usb2). */
static int has_component(const char* path, const char* prefix) {
    const size_t n = strlen(prefix);
    for (const char* p = path; (p = strchr(p, '/')) != NULL;) {
        ++p;
        if (strncmp(p, prefix, n) != 0) continue;
        const char* q = p + n;
        /* The prefix needs at least one digit, and the digits must end the component: in
           ".../ata1/host0", "ata1" matches, but "atapi" and "ata1x" do not. */
        if (*q < '0' || *q > '9') continue;
        while (*q >= '0' && *q <= '9') ++q;
        if (*q == '/' || *q == '\0') return 1;
    }
    return 0;
}

static int udev_says_ata(const char* root, dev_t devnum) {
    char path[PATH_MAX];
    char text[16384];
    /* The udev data file is named after the block device number, b<major>:<minor>. */
    snprintf(path, sizeof path, "%s/run/udev/data/b%u:%u", root, major(devnum), minor(devnum));
    if (read_small(path, text, sizeof text) < 0) return 0;
    const char* line = text;
    while (line != NULL && *line != '\0') {
        /* Only a whole line matches: "E:ID_ATA=1" followed by a newline, or as the last line
           without one, so "E:ID_ATA=10" is refused. */
        if (strncmp(line, "E:ID_ATA=1\n", 11) == 0 || strcmp(line, "E:ID_ATA=1") == 0) return 1;
        line = strchr(line, '\n');
        if (line != NULL) ++line;
    }
    return 0;
}

static dev_t ata_devnum(const char* root, const char* name) {
    char path[PATH_MAX];
    char resolved[PATH_MAX];
    snprintf(path, sizeof path, "%s/sys/class/block/%s/partition", root, name);
    /* A partition has a `partition` file, so its presence refuses the name and only whole disks
       pass. */
    if (access(path, F_OK) == 0) return 0;
    snprintf(path, sizeof path, "%s/sys/class/block/%s/dev", root, name);
    const dev_t devnum = parse_devnum(path);
    if (devnum == 0) return 0;
    snprintf(path, sizeof path, "%s/sys/class/block/%s", root, name);
    /* realpath turns the class symlink into the device's real sysfs path, where host components
       such as ataN or usbN appear. */
    if (realpath(path, resolved) == NULL) return 0;
    if (has_component(resolved, "ata")) return devnum;
    if (has_component(resolved, "usb") && udev_says_ata(root, devnum)) return devnum;
    return 0;
}

dev_t qw_helper_expected_devnum(const char* root, const char* name) {
    if (root == NULL || !qw_helper_name_valid(name)) return 0;
    /* ATA names take the stricter checks; every other valid name is looked up as an NVMe
       controller. */
    if (qw_helper_ata_name(name)) return ata_devnum(root, name);
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/sys/class/nvme/%s/dev", root, name);
    return parse_devnum(path);
}

int qw_helper_node_matches(const struct stat* st, const char* name, dev_t expected) {
    /* Refusing expected == 0 means a name that failed the sysfs checks matches no node, not even
       one whose st_rdev is 0. */
    if (st == NULL || expected == 0 || st->st_uid != 0 || st->st_rdev != expected) return 0;
    return qw_helper_ata_name(name) ? S_ISBLK(st->st_mode) : S_ISCHR(st->st_mode);
}

int qw_helper_check_node(const char* root, const char* name, char* node, size_t cap,
                         dev_t* expected) {
    struct stat st;
    const int n = snprintf(node, cap, "%s/dev/%s", root, name);
    if (n < 0 || (size_t)n >= cap) return ENAMETOOLONG;
    *expected = qw_helper_expected_devnum(root, name);
    /* lstat does not follow a symlink, so a symlinked node fails the type test. */
    if (lstat(node, &st) != 0) return errno;
    if (!qw_helper_node_matches(&st, name, *expected)) return ENODEV;
    return 0;
}

/* The first line of a small sysfs file without its newline, into `text`; 0 when unreadable. */
static int read_line(const char* path, char* text, size_t cap) {
    if (read_small(path, text, cap) < 0) return 0;
    text[strcspn(text, "\n")] = '\0';
    return 1;
}

int qw_helper_runtime_suspended(const char* root, const char* name) {
    char path[PATH_MAX];
    char control[32];
    char state[32];
    if (root == NULL || !qw_helper_ata_name(name)) return 0;
    snprintf(path, sizeof path, "%s/sys/class/block/%s/device/power/control", root, name);
    /* Only "auto" lets the kernel suspend the device; "on" or an unreadable file counts as awake. */
    if (!read_line(path, control, sizeof control) || strcmp(control, "auto") != 0) return 0;
    snprintf(path, sizeof path, "%s/sys/class/block/%s/device/power/runtime_status", root, name);
    if (!read_line(path, state, sizeof state)) return 0;
    /* This is a prefix match, so both "suspended" and "suspending" count. */
    return strncmp(state, "suspend", 7) == 0;
}

int qw_helper_checked_open(void* context, const char* path) {
    const qw_helper_checked* c = (const qw_helper_checked*)context;
    int fd = open(path, c->flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    struct stat st;
    /* The descriptor is checked again, so a node replaced between the lstat and the open is closed
       and reported as -ENODEV. */
    if (fstat(fd, &st) != 0 || !qw_helper_node_matches(&st, c->name, c->expected)) {
        close(fd);
        return -ENODEV;
    }
    return fd;
}

int qw_helper_prepare_checked(const char* root, const char* name, int flags, char* node, size_t cap,
                              qw_helper_checked** out) {
    dev_t expected = 0;
    const int refused = qw_helper_check_node(root, name, node, cap, &expected);
    if (refused != 0) return refused;
    qw_helper_checked* c = (qw_helper_checked*)malloc(sizeof *c);
    if (c == NULL) return ENOMEM;
    /* Only the pointer is kept, so `name` must outlive the struct, which the caller frees with
       free. */
    c->name = name;
    c->expected = expected;
    c->flags = flags;
    *out = c;
    return 0;
}
