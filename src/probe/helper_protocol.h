/* The small protocol between the application and quenwick-smart-helper, shared by both
 * sides: which controller names the helper accepts, and the line it prints per controller:
 *
 *     NAME CODE STATUS PAGE\n
 *
 * NAME is the controller name (nvme0), CODE the read code of qw_nvme_get_smart_log in decimal
 * (0 page read, 2 node refused or cannot be opened, 3 the ioctl failed, 5 the controller
 * answered with an NVMe status; the helper never has a reason for 1), STATUS its signed 32-bit
 * status in decimal (0 with code 0), PAGE the 512-byte log page as 1024
 * lowercase hex digits when CODE is 0, else "-". Pure functions, no I/O. */
#ifndef QUENWICK_PROBE_HELPER_PROTOCOL_H
#define QUENWICK_PROBE_HELPER_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "probe/smart_probe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many controller names per run, each at most this long. */
#define QW_HELPER_MAX_NAMES 32
#define QW_HELPER_MAX_NAME_LEN 16
/* Room for the longest line, its newline and a terminating NUL. */
#define QW_HELPER_LINE_MAX \
    (QW_HELPER_MAX_NAME_LEN + 1 + 11 + 1 + 11 + 1 + 2 * QW_SMART_LOG_SIZE + 2)

/* The helper's whole run ends within this many milliseconds: a controller whose read could not
 * finish before it is not read and is reported as code 3 with ETIMEDOUT. Each read may take
 * QW_NVME_TIMEOUT_MS, so 32 hung controllers would otherwise need 160 s. It is below the
 * client's limit for the whole pkexec run (platform/helper_client.h), which also has to leave
 * time for the authentication prompt; a slow but valid run then still arrives in time. */
#define QW_HELPER_DEADLINE_MS 60000u

/* 1 when a read started `elapsed_ms` after the helper began can finish, at its command
 * time-out, before QW_HELPER_DEADLINE_MS; else 0. */
int qw_helper_read_fits(uint64_t elapsed_ms);

/* 1 when `name` is "nvme" followed by one or more ASCII digits, at most
 * QW_HELPER_MAX_NAME_LEN characters in all; else 0. */
int qw_helper_name_valid(const char* name);

/* 1 when the helper's command line (argv[0] is the program) names 1 to QW_HELPER_MAX_NAMES
 * controllers, each valid; else 0. */
int qw_helper_args_valid(int argc, const char* const* argv);

/* Writes the line for one controller into `out` (NUL-terminated) and returns its length
 * without the NUL, or 0 when the name is invalid, `cap` is too small, or `page` is null
 * while `code` is 0. `page` is printed only when `code` is 0. */
size_t qw_helper_format_line(char* out, size_t cap, const char* name, int code, int32_t status,
                             const uint8_t* page);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_HELPER_PROTOCOL_H */
