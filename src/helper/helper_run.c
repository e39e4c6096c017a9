/* The helper's reading of all its names at once; see helper_run.h. */
#define _GNU_SOURCE
#include "helper/helper_run.h"

#include <errno.h>
#include <pthread.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <string.h>

#include "probe/helper_protocol.h"

/* One line buffer serves both kinds of disk. */
_Static_assert(QW_HELPER_LINE_MAX <= QW_HELPER_ATA_LINE_MAX, "an NVMe line must fit the buffer");

typedef struct shared {
    const qw_helper_source* source;
    uint64_t start_ms;
    FILE* out;
    pthread_mutex_t lock;
    int failed; /* a line could not be written */
} shared;

typedef struct job {
    shared* run;
    const char* name;
    /* The transports the source prepared; the gated ones in front of them carry this job. */
    qw_ata_transport ata;
    qw_nvme_transport nvme;
    qw_ata_pages pages;
    uint8_t page[QW_SMART_LOG_SIZE];
    uint8_t selftest[QW_NVME_SELFTEST_LOG_SIZE];
    char line[QW_HELPER_ATA_LINE_MAX];
} job;

/* 1 when a command with this time limit may still be sent. */
static int command_fits(const job* j, uint32_t limit_ms) {
    const qw_helper_source* s = j->run->source;
    const uint64_t now = s->now_ms(s->context);
    const uint64_t elapsed = now >= j->run->start_ms ? now - j->run->start_ms : 0;
    return qw_helper_read_fits(elapsed, limit_ms);
}

static int gated_ata_open(void* context, const char* path) {
    const job* j = (const job*)context;
    return j->ata.open_node(j->ata.context, path);
}

/* A command whose time limit no longer fits is not sent: the probe takes the ETIMEDOUT as the
 * disk not answering and sends that disk nothing more. */
static int gated_ata_ioctl(void* context, int fd, unsigned long request, void* argument) {
    const job* j = (const job*)context;
    const sg_io_hdr_t* hdr = (const sg_io_hdr_t*)argument;
    if (request != SG_IO || hdr == NULL || !command_fits(j, hdr->timeout)) return -ETIMEDOUT;
    return j->ata.ioctl_node(j->ata.context, fd, request, argument);
}

static void gated_ata_close(void* context, int fd) {
    const job* j = (const job*)context;
    j->ata.close_node(j->ata.context, fd);
}

static int gated_nvme_open(void* context, const char* path) {
    const job* j = (const job*)context;
    return j->nvme.open_node(j->nvme.context, path);
}

static int gated_nvme_ioctl(void* context, int fd, unsigned long request, void* argument) {
    const job* j = (const job*)context;
    if (!command_fits(j, QW_NVME_TIMEOUT_MS)) return -ETIMEDOUT;
    return j->nvme.ioctl_node(j->nvme.context, fd, request, argument);
}

static void gated_nvme_close(void* context, int fd) {
    const job* j = (const job*)context;
    j->nvme.close_node(j->nvme.context, fd);
}

static size_t read_ata(job* j) {
    const qw_helper_source* s = j->run->source;
    char node[64];
    int32_t status = 0;
    int code;
    memset(&j->ata, 0, sizeof j->ata);
    memset(&j->pages, 0, sizeof j->pages);
    const int opened = s->open_ata(s->context, j->name, node, sizeof node, &j->ata);
    if (opened == QW_HELPER_LEFT_ASLEEP) {
        /* Suspended since the scan looked: left asleep, as the scan would have left it. */
        code = QW_ATA_ASLEEP;
    } else if (opened != 0) {
        status = opened;
        code = QW_ATA_OPEN_FAILED;
    } else {
        const qw_ata_transport gated = {j, gated_ata_open, gated_ata_ioctl, gated_ata_close};
        code = qw_ata_read_pages(&gated, node, &j->pages, &status);
        if (s->release) s->release(s->context, j->ata.context);
    }
    return qw_helper_format_ata_line(j->line, sizeof j->line, j->name, code, status, &j->pages);
}

static size_t read_nvme(job* j) {
    const qw_helper_source* s = j->run->source;
    char node[64];
    int32_t status = 0;
    int code;
    int selftest = 0; /* the self-test log was read */
    memset(&j->nvme, 0, sizeof j->nvme);
    const int opened = s->open_nvme(s->context, j->name, node, sizeof node, &j->nvme);
    if (opened != 0) {
        status = opened;
        code = QW_SMART_OPEN_FAILED;
    } else {
        const qw_nvme_transport gated = {j, gated_nvme_open, gated_nvme_ioctl, gated_nvme_close};
        code = qw_nvme_get_smart_log(&gated, node, j->page, &status);
        /* The self-test log in the same run, so a reading shows its tests beside its health. A
         * controller without self-tests refuses it; the health log stands without it. */
        if (code == QW_SMART_OK) {
            int32_t ignored = 0;
            selftest = qw_nvme_get_selftest_log(&gated, node, j->selftest, &ignored) == QW_SMART_OK;
        }
        if (s->release) s->release(s->context, j->nvme.context);
    }
    return qw_helper_format_nvme_line(j->line, sizeof j->line, j->name, code, status,
                                      code == QW_SMART_OK ? j->page : NULL,
                                      selftest ? j->selftest : NULL);
}

static void* read_one(void* argument) {
    job* j = (job*)argument;
    const size_t n = qw_helper_ata_name(j->name) ? read_ata(j) : read_nvme(j);
    shared* run = j->run;
    pthread_mutex_lock(&run->lock);
    /* The whole line at once and flushed: a client that stops the run keeps what arrived. */
    if (n != 0 && (fwrite(j->line, 1, n, run->out) != n || fflush(run->out) != 0)) run->failed = 1;
    pthread_mutex_unlock(&run->lock);
    return NULL;
}

int qw_helper_read_all(const qw_helper_source* source, int count, const char* const* names,
                       FILE* out) {
    if (source == NULL || names == NULL || out == NULL || count < 0) return 1;
    shared run;
    run.source = source;
    run.start_ms = source->now_ms(source->context);
    run.out = out;
    run.failed = 0;
    pthread_mutex_init(&run.lock, NULL);
    job* jobs = (job*)calloc((size_t)count + 1, sizeof *jobs);
    pthread_t* threads = (pthread_t*)calloc((size_t)count + 1, sizeof *threads);
    int* started = (int*)calloc((size_t)count + 1, sizeof *started);
    if (jobs == NULL || threads == NULL || started == NULL) {
        free(jobs);
        free(threads);
        free(started);
        pthread_mutex_destroy(&run.lock);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        jobs[i].run = &run;
        jobs[i].name = names[i];
        started[i] = pthread_create(&threads[i], NULL, read_one, &jobs[i]) == 0;
        /* Without a thread of its own the disk is read here, after those already started. */
        if (!started[i]) read_one(&jobs[i]);
    }
    for (int i = 0; i < count; ++i)
        if (started[i]) pthread_join(threads[i], NULL);
    free(jobs);
    free(threads);
    free(started);
    pthread_mutex_destroy(&run.lock);
    return run.failed;
}
