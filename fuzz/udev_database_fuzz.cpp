// udev database entries hold texts from device firmware, escaped by udev; another program can
// also write there on a system it controls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/udev_database.h"

using namespace quenwick::platform;
using quenwick::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quenwick::fuzz::bytes(data, size);
    const UdevProperties properties = parseUdevProperties(input);
    for (const auto& [key, value] : properties) {
        check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos,
              "a property stays on its line", key);
        (void)udevText(properties, key);
    }
    const std::string decoded = decodeUdevEscapes(input);
    check(decoded.size() <= input.size(), "decoding never lengthens a text", decoded);
    return 0;
}
