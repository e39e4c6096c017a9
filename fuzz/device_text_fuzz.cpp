// Model names and USB strings come from device firmware: any bytes at all, often padded,
// sometimes with control characters or broken UTF-8. The cleaned text is shown and mailed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/disks/device_text.h"
#include "core/update/app_version.h"
#include "fuzz_support.h"

using namespace quenwick;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzz::bytes(data, size));
    const auto cleaned = DeviceText::clean(input);
    if (!cleaned) return 0;
    const std::string& text = *cleaned;
    check(!text.empty(), "a present result is not empty");
    for (const unsigned char c : text) {
        check(c >= 0x20 && c != 0x7f, "no control characters", text);
        check(c != '%', "no percent signs", text);
    }
    check(text.front() != ' ' && text.back() != ' ', "no blanks at either end", text);
    check(text.find("  ") == std::string::npos, "no runs of spaces", text);
    check(AppVersion::perceivedLength(text) <= static_cast<std::size_t>(DeviceText::maxLength),
          "at most maxLength user-perceived characters", text);
    check(DeviceText::clean(text) == cleaned, "cleaning a clean text changes nothing", text);
    return 0;
}
