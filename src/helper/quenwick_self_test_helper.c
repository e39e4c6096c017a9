/* quenwick-self-test-helper: starts or stops one disk's own self-test and prints one line
 * (format in probe/helper_protocol.h). A program of its own, beside quenwick-smart-helper, so
 * that pkexec runs it under its own polkit action (org.quenwick.Quenwick.run-self-test, an
 * administrator's password kept for a while): pkexec chooses the action by the program's path,
 * and the read action must never be enough to start a test.
 *
 * It runs as root through pkexec, so it trusts nothing it is given:
 * - arguments: exactly "short", "extended" or "stop" and one disk name (nvmeN or sdX); anything
 *   else is a usage error and nothing is opened;
 * - the node: checked as quenwick-smart-helper checks it (helper/helper_node.h), before it is
 *   opened and the open descriptor again;
 * - the commands: only the self-test routine's list (probe/self_test.h): for ATA CHECK POWER
 *   MODE, SMART READ DATA and SMART EXECUTE OFF-LINE IMMEDIATE in off-line mode (01h, 02h, 7Fh);
 *   for NVMe Identify Controller, Get Log Page 06h and Device Self-test (1h, 2h, Fh). Never a
 *   captive test, never a second test while one runs;
 * - sleep: an ATA disk the kernel has runtime-suspended, or one CHECK POWER MODE finds in
 *   standby, is left asleep.
 * No shell, no environment, no other files. Exit 0 after printing the line (whatever its code); 2
 * for bad arguments; 1 when the line cannot be written. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "helper/helper_node.h"
#include "probe/helper_protocol.h"
#include "probe/self_test.h"

static int run(const char* name, int action, qw_self_test_info* info, int32_t* status) {
    const int ata = qw_helper_ata_name(name);
    char node[64];
    qw_helper_checked* checked = NULL;
    /* Read-only as the read path opens the nodes: SG_IO and the NVMe admin ioctl need root's
     * capabilities, not a writable descriptor. */
    const int refused = qw_helper_prepare_checked("", name, ata ? O_RDONLY | O_NONBLOCK : O_RDONLY,
                                                  node, sizeof node, &checked);
    if (refused != 0) {
        *status = refused;
        return QW_SELF_TEST_OPEN_FAILED;
    }
    int code;
    if (ata) {
        if (qw_helper_runtime_suspended("", name)) {
            free(checked);
            return QW_SELF_TEST_ASLEEP;
        }
        qw_ata_transport transport = *qw_ata_linux_transport();
        transport.context = checked;
        transport.open_node = qw_helper_checked_open;
        code = qw_ata_self_test(&transport, node, action, info, status);
    } else {
        qw_nvme_transport transport = *qw_nvme_linux_transport();
        transport.context = checked;
        transport.open_node = qw_helper_checked_open;
        code = qw_nvme_self_test(&transport, node, action, info, status);
    }
    free(checked);
    return code;
}

int main(int argc, char** argv) {
    const int action = qw_self_test_args(argc, (const char* const*)argv);
    if (action == 0) {
        fputs("usage: quenwick-self-test-helper short|extended|stop NAME  (nvmeN or sdX)\n",
              stderr);
        return 2;
    }
    qw_self_test_info info;
    memset(&info, 0, sizeof info);
    int32_t status = 0;
    const int code = run(argv[2], action, &info, &status);
    char line[QW_SELF_TEST_LINE_MAX];
    const size_t n =
        qw_helper_format_self_test_line(line, sizeof line, argv[2], code, status, &info);
    if (n == 0 || fwrite(line, 1, n, stdout) != n) return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
