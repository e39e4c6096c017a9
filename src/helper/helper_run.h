/* The helper's reading of all the names it was given: every disk at once, one thread per disk and
 * one command at a time on each, so that a disk that takes its full time limit costs only its own
 * line. Each disk's line is printed as soon as that disk is read (under a lock, whole lines only,
 * flushed), so a client that must stop the run keeps every line that arrived. The deadline
 * (QW_HELPER_DEADLINE_MS) counts commands: every command passes a gate that sends it only when its
 * own time limit still fits, else the disk's reading ends as timed out with nothing sent.
 * Where the disks come from is a seam: the helper's own checked device nodes, or fakes in tests. */
#ifndef QUENWICK_HELPER_HELPER_RUN_H
#define QUENWICK_HELPER_HELPER_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "probe/ata_probe.h"
#include "probe/smart_probe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a source's open_* answers besides 0 (ready) and an errno value (the node is refused). */
#define QW_HELPER_LEFT_ASLEEP (-1)

typedef struct qw_helper_source {
    void* context;
    /* Prepares the ATA disk NAME: writes its node path into `node` and the transport to read it
     * through into `transport`. Returns 0, QW_HELPER_LEFT_ASLEEP for a disk the kernel has
     * runtime-suspended (nothing is sent to it), or an errno value for a node that is refused.
     * May be called from several threads at once. */
    int (*open_ata)(void* context, const char* name, char* node, size_t cap,
                    qw_ata_transport* transport);
    /* The same for the NVMe controller NAME (never QW_HELPER_LEFT_ASLEEP). */
    int (*open_nvme)(void* context, const char* name, char* node, size_t cap,
                     qw_nvme_transport* transport);
    /* Gives back what open_* put into the transport's context once the disk is read; may be null.
     */
    void (*release)(void* context, void* transport_context);
    /* A monotonic clock in milliseconds. */
    uint64_t (*now_ms)(void* context);
} qw_helper_source;

/* Reads the `count` names (valid by qw_helper_name_valid) and writes one line per name to `out`
 * in the order the disks finish. Returns 0 when every line was written and flushed, else 1. */
int qw_helper_read_all(const qw_helper_source* source, int count, const char* const* names,
                       FILE* out);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_HELPER_HELPER_RUN_H */
