// The privileged helper's output is parsed by the unprivileged side; a broken or replaced helper
// must not be able to crash the application or smuggle in a page for an error line.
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
        check(line.code == 0 || line.code == 2 || line.code == 3, "a known code", name);
        check(line.page.has_value() == (line.code == 0), "a page exactly for code 0", name);
        (void)outcomeFromHelperLine(line, Connection::builtIn());
        (void)outcomeFromHelperLine(line, Connection::usb());
    }
    if (const auto name = controllerName(std::string(input))) {
        check(qw_helper_name_valid(name->c_str()) == 1, "a controller name is valid", *name);
    }
    return 0;
}
