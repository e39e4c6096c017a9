/*
 * Checks the helpers' command lines and disk names and prints their one-line answers. Each
 * formatter validates the name, writes the leading fields with snprintf, then appends pages as
 * lowercase hex through put_hex, checking the room first because put_hex does no bounds checks of
 * its own. end_line, or the ATA formatter itself, adds the newline and NUL last. Any failure
 * returns 0. qw_helper_ata_page_mut maps the ATA line's page positions to qw_ata_pages fields and
 * their QW_ATA_HAS_* bits.
 */
#include "probe/helper_protocol.h"

#include <stdio.h>
#include <string.h>

int qw_helper_ata_name(const char* name) {
    if (name == NULL || strncmp(name, "sd", 2) != 0) return 0;
    size_t n = 2;
    /* The whole name may be at most five characters: "sdzzz" reaches its NUL at n = 5 and passes,
       while "sdaaaa" meets a letter at n = 5 and fails. A bare "sd" ends with n = 2 and fails. */
    for (; name[n] != '\0'; ++n) {
        if (n >= 5) return 0;
        if (name[n] < 'a' || name[n] > 'z') return 0;
    }
    return n > 2;
}

int qw_helper_name_valid(const char* name) {
    if (qw_helper_ata_name(name)) return 1;
    if (name == NULL || strncmp(name, "nvme", 4) != 0) return 0;
    size_t n = 4;
    for (; name[n] != '\0'; ++n) {
        /* The name may be at most QW_HELPER_MAX_NAME_LEN characters; the check fails only when a
           character sits at that index. */
        if (n >= QW_HELPER_MAX_NAME_LEN) return 0;
        if (name[n] < '0' || name[n] > '9') return 0;
    }
    return n > 4;
}

int qw_helper_read_fits(uint64_t elapsed_ms, uint32_t read_ms) {
    /* The first test keeps the subtraction from wrapping. Example: with read_ms 60000, elapsed
       30000 leaves 60000 and fits, while 30001 leaves 59999 and does not. */
    return elapsed_ms <= QW_HELPER_DEADLINE_MS && QW_HELPER_DEADLINE_MS - elapsed_ms >= read_ms;
}

int qw_helper_args_valid(int argc, const char* const* argv) {
    if (argv == NULL || argc < 2 || argc - 1 > QW_HELPER_MAX_NAMES) return 0;
    for (int i = 1; i < argc; ++i) {
        if (!qw_helper_name_valid(argv[i])) return 0;
        /* Each disk is read on its own thread: a name given twice would put two commands on
         * one disk at once. */
        for (int k = 1; k < i; ++k)
            if (strcmp(argv[k], argv[i]) == 0) return 0;
    }
    return 1;
}

static const char kDigits[] = "0123456789abcdef";

/* Appends two hex digits per byte at `len` and returns the new length; the caller must already
   have made room for 2 * size characters. */
static size_t put_hex(char* out, size_t len, const uint8_t* page, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        out[len++] = kDigits[page[i] >> 4];
        out[len++] = kDigits[page[i] & 0x0F];
    }
    return len;
}

/* The line up to the page; the newline is left to the caller. 0 as qw_helper_format_line. */
static size_t format_nvme_start(char* out, size_t cap, const char* name, int code, int32_t status,
                                const uint8_t* page) {
    /* ATA names are turned away here, so the NVMe line can only carry an nvme name. */
    if (out == NULL || !qw_helper_name_valid(name) || qw_helper_ata_name(name) ||
        (code == 0 && page == NULL))
        return 0;
    int n = snprintf(out, cap, "%s %d %ld ", name, code, (long)status);
    /* snprintf returns the length it would have written, so a value of `cap` or more means the
       line was cut short. */
    if (n < 0 || (size_t)n >= cap) return 0;
    size_t len = (size_t)n;
    if (code == 0) {
        /* The extra 2 are for the newline and NUL that end_line adds; 3 in the else branch also
           covers the '-'. */
        if (cap - len < 2 * QW_SMART_LOG_SIZE + 2) return 0;
        len = put_hex(out, len, page, QW_SMART_LOG_SIZE);
    } else {
        if (cap - len < 3) return 0;
        out[len++] = '-';
    }
    return len;
}

/* Ends a line of `len` characters with its newline; 0 when there is no room. */
static size_t end_line(char* out, size_t cap, size_t len) {
    /* A length of 0 is a failure from the step before and is passed on. */
    if (len == 0 || cap - len < 2) return 0;
    out[len++] = '\n';
    out[len] = '\0';
    return len;
}

size_t qw_helper_format_line(char* out, size_t cap, const char* name, int code, int32_t status,
                             const uint8_t* page) {
    return end_line(out, cap, format_nvme_start(out, cap, name, code, status, page));
}

size_t qw_helper_format_nvme_line(char* out, size_t cap, const char* name, int code, int32_t status,
                                  const uint8_t* page, const uint8_t* selftest) {
    size_t len = format_nvme_start(out, cap, name, code, status, page);
    if (len == 0 || code != 0) return end_line(out, cap, len);
    const size_t field = selftest ? 2 * QW_NVME_SELFTEST_LOG_SIZE : 1;
    /* One for the separating space, the field, and 2 for the newline and NUL. */
    if (cap - len < 1 + field + 2) return 0;
    out[len++] = ' ';
    if (selftest) {
        len = put_hex(out, len, selftest, QW_NVME_SELFTEST_LOG_SIZE);
    } else {
        out[len++] = '-';
    }
    return end_line(out, cap, len);
}

uint8_t* qw_helper_ata_page_mut(qw_ata_pages* pages, unsigned index, uint32_t* bit) {
    if (pages == NULL || index >= QW_HELPER_ATA_PAGES) return NULL;
    /* Position i maps to bit 1 << i, which matches the QW_ATA_HAS_* values because they run in the
       same order as the printed pages; positions 4 to 6 are statistics[0] to [2], pages 1, 5 and
       7. */
    if (bit) *bit = 1u << index;
    switch (index) {
        case 0:
            return pages->identify;
        case 1:
            return pages->smart_data;
        case 2:
            return pages->thresholds;
        case 3:
            return pages->selftest_log;
        default:
            return pages->statistics[index - 4];
    }
}

const uint8_t* qw_helper_ata_page(const qw_ata_pages* pages, unsigned index, uint32_t* bit) {
    return qw_helper_ata_page_mut((qw_ata_pages*)pages, index, bit);
}

size_t qw_helper_format_ata_line(char* out, size_t cap, const char* name, int code, int32_t status,
                                 const qw_ata_pages* pages) {
    if (out == NULL || !qw_helper_ata_name(name)) return 0;
    if (code == QW_ATA_OK) {
        /* IDENTIFY always; the SMART data unless RETURN STATUS answered without it. */
        if (pages == NULL || (pages->present & QW_ATA_HAS_IDENTIFY) == 0) return 0;
        if ((pages->present & QW_ATA_HAS_SMART_DATA) == 0 &&
            pages->smart_status == QW_ATA_STATUS_UNKNOWN)
            return 0;
        const char* verdict = pages->smart_status == QW_ATA_STATUS_PASSED    ? "passed"
                              : pages->smart_status == QW_ATA_STATUS_FAILING ? "failing"
                                                                             : "unknown";
        /* A code-0 line always prints 0 for both code and status, whatever `status` holds. */
        int n = snprintf(out, cap, "%s 0 0 %s", name, verdict);
        if (n < 0 || (size_t)n >= cap) return 0;
        size_t len = (size_t)n;
        for (unsigned i = 0; i < QW_HELPER_ATA_PAGES; ++i) {
            uint32_t bit = 0;
            const uint8_t* page = qw_helper_ata_page(pages, i, &bit);
            /* Each page needs a space and 1024 digits; the extra 2 leave room after the last page
               for the newline and NUL written below without another check. */
            if (cap - len < 2 * QW_ATA_PAGE_SIZE + 3) return 0;
            out[len++] = ' ';
            if (pages->present & bit) {
                len = put_hex(out, len, page, QW_ATA_PAGE_SIZE);
            } else {
                out[len++] = '-';
            }
        }
        out[len++] = '\n';
        out[len] = '\0';
        return len;
    }
    /* Any other code prints the code, the status and a single '-' in place of all the pages;
       `pages` is not read. */
    int n = snprintf(out, cap, "%s %d %ld -\n", name, code, (long)status);
    if (n < 0 || (size_t)n >= cap) return 0;
    return (size_t)n;
}

int qw_self_test_args(int argc, const char* const* argv) {
    /* argv[2] may be an NVMe name or an ATA name; this file has a separate sequence for each kind. */
    if (argc != 3 || argv == NULL || argv[1] == NULL || !qw_helper_name_valid(argv[2])) return 0;
    if (strcmp(argv[1], "short") == 0) return QW_SELF_TEST_SHORT;
    if (strcmp(argv[1], "extended") == 0) return QW_SELF_TEST_EXTENDED;
    if (strcmp(argv[1], "stop") == 0) return QW_SELF_TEST_STOP;
    return 0;
}

size_t qw_helper_format_self_test_line(char* out, size_t cap, const char* name, int code,
                                       int32_t status, const qw_self_test_info* info) {
    if (out == NULL || info == NULL || !qw_helper_name_valid(name)) return 0;
    /* Each boolean is printed as 0 or 1, and percent_done is printed even when no test runs, when
       it is 0. */
    const int n =
        snprintf(out, cap, "%s %d %ld %d %d %u %lu %lu\n", name, code, (long)status,
                 info->supported ? 1 : 0, info->in_progress ? 1 : 0, (unsigned)info->percent_done,
                 (unsigned long)info->short_minutes, (unsigned long)info->extended_minutes);
    if (n < 0 || (size_t)n >= cap) return 0;
    return (size_t)n;
}
