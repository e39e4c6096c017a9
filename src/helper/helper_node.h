/* The helper's checks of the node it is about to open: /dev/NAME must be the device the
 * kernel itself names NAME, so that a root process sends its commands nowhere else. For an
 * NVMe controller: a character device owned by root whose number is in
 * /sys/class/nvme/NAME/dev (written by the NVMe driver only). For an ATA disk: a block device
 * owned by root whose number is in /sys/class/block/NAME/dev, a whole disk (no `partition`
 * file), on a libata host (an ataN directory on its sysfs path) or behind USB with udev's
 * ID_ATA=1. All paths are taken below `root` ("" on a real system), so tests can build the
 * tree. */
#ifndef QUENWICK_HELPER_HELPER_NODE_H
#define QUENWICK_HELPER_HELPER_NODE_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device number the kernel gives NAME, or 0 when NAME is not a device this helper reads
 * (for an ATA name: not a whole disk, or neither on libata nor an ID_ATA=1 USB disk). `name`
 * must be valid by qw_helper_name_valid. */
dev_t qw_helper_expected_devnum(const char* root, const char* name);

/* 1 when `st` describes the node the kernel names NAME: the right type, owned by root, and
 * device number `expected` (non-zero). */
int qw_helper_node_matches(const struct stat* st, const char* name, dev_t expected);

/* Writes root + "/dev/" + NAME into `node` and checks it without opening it (lstat, so a
 * symlink is refused). Returns 0 and sets `expected`, else an errno value: the lstat error,
 * or ENODEV for a node that is not the disk's. */
int qw_helper_check_node(const char* root, const char* name, char* node, size_t cap,
                         dev_t* expected);

/* 1 when the kernel has runtime-suspended the ATA disk NAME (its device's power/control reads
 * "auto" and power/runtime_status starts with "suspend", as smartctl -n standby asks it); else
 * 0. Asked again right before the disk is opened: the scan's answer can be minutes old after a
 * password prompt, and a command would wake the disk. */
int qw_helper_runtime_suspended(const char* root, const char* name);

/* A node checked by qw_helper_check_node, to be opened through a probe transport: the open
 * descriptor must still be that node (O_NOFOLLOW, fstat), so the commands go to the node that
 * was checked. */
typedef struct qw_helper_checked {
    const char* name;
    dev_t expected;
    int flags; /* open flags besides O_CLOEXEC | O_NOFOLLOW */
} qw_helper_checked;

/* A transport's open_node with a qw_helper_checked as its context: a descriptor, or -ENODEV when
 * the opened node is not the checked one, or -errno. */
int qw_helper_checked_open(void* context, const char* path);

/* Checks NAME's node below `root` (qw_helper_check_node) and on success gives a qw_helper_checked
 * the caller frees. Returns 0 or an errno value. */
int qw_helper_prepare_checked(const char* root, const char* name, int flags, char* node, size_t cap,
                              qw_helper_checked** out);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_HELPER_HELPER_NODE_H */
