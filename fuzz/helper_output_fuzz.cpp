// The privileged helper's output is parsed by the unprivileged side; a broken or replaced helper
// must not be able to crash the application or smuggle in a page for an error line, NVMe or
// ATA.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/helper_client.h"
#include "probe/helper_protocol.h"

using namespace quenwick;
using namespace quenwick::platform;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::bytes(data, size);
    const auto lines = parseHelperOutput(input);
    for (const auto& [name, line] : lines) {
        check(qw_helper_name_valid(name.c_str()) == 1, "only valid controller names", name);
        check(line.isAta == (qw_helper_ata_name(name.c_str()) == 1), "ATA lines for ATA names",
              name);
        if (line.isAta) {
            check(line.code != 1 && line.code != 4 && line.code >= 0 && line.code <= 9,
                  "a known ATA code", name);
            check(line.ata.has_value() == (line.code == 0), "pages exactly for code 0", name);
            check(!line.page, "no NVMe page on an ATA line", name);
            if (line.ata)
                check(line.ata->pages[0] && line.ata->pages[1], "IDENTIFY and data", name);
        } else {
            // 0 a page, 2 open failed, 3 ioctl failed, 5 the controller answered with a status.
            check(line.code == 0 || line.code == 2 || line.code == 3 || line.code == 5,
                  "a known code", name);
            check(line.page.has_value() == (line.code == 0), "a page exactly for code 0", name);
            check(!line.ata, "no ATA pages on an NVMe line", name);
        }
        (void)outcomeFromHelperLine(line, Connection::builtIn());
        (void)outcomeFromHelperLine(line, Connection::usb());
    }
    if (const auto name = controllerName(std::string(input))) {
        check(qw_helper_name_valid(name->c_str()) == 1, "a controller name is valid", *name);
    }
    return 0;
}
