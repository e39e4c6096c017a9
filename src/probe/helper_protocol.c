#include "probe/helper_protocol.h"

#include <stdio.h>
#include <string.h>

int qw_helper_name_valid(const char* name) {
    if (name == NULL || strncmp(name, "nvme", 4) != 0) return 0;
    size_t n = 4;
    for (; name[n] != '\0'; ++n) {
        if (n >= QW_HELPER_MAX_NAME_LEN) return 0;
        if (name[n] < '0' || name[n] > '9') return 0;
    }
    return n > 4;
}

int qw_helper_read_fits(uint64_t elapsed_ms) {
    return elapsed_ms <= QW_HELPER_DEADLINE_MS &&
           QW_HELPER_DEADLINE_MS - elapsed_ms >= QW_NVME_TIMEOUT_MS;
}

int qw_helper_args_valid(int argc, const char* const* argv) {
    if (argv == NULL || argc < 2 || argc - 1 > QW_HELPER_MAX_NAMES) return 0;
    for (int i = 1; i < argc; ++i)
        if (!qw_helper_name_valid(argv[i])) return 0;
    return 1;
}

size_t qw_helper_format_line(char* out, size_t cap, const char* name, int code, int32_t status,
                             const uint8_t* page) {
    if (out == NULL || !qw_helper_name_valid(name) || (code == 0 && page == NULL)) return 0;
    int n = snprintf(out, cap, "%s %d %ld ", name, code, (long)status);
    if (n < 0 || (size_t)n >= cap) return 0;
    size_t len = (size_t)n;
    if (code == 0) {
        static const char digits[] = "0123456789abcdef";
        if (cap - len < 2 * QW_SMART_LOG_SIZE + 2) return 0;
        for (size_t i = 0; i < QW_SMART_LOG_SIZE; ++i) {
            out[len++] = digits[page[i] >> 4];
            out[len++] = digits[page[i] & 0x0F];
        }
    } else {
        if (cap - len < 3) return 0;
        out[len++] = '-';
    }
    out[len++] = '\n';
    out[len] = '\0';
    return len;
}
