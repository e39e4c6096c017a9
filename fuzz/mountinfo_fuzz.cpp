// The mount table lists paths any user can create (mount points, FUSE sources, labels), so each
// field may hold any escaped byte sequence.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/mountinfo.h"

using namespace quenwick::platform;
using quenwick::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quenwick::fuzz::bytes(data, size);
    const auto entries = parseMountInfo(input);
    for (const auto& entry : entries) {
        check(!entry.target.empty(), "a parsed mount has a mount point");
        check(!entry.fsType.empty(), "a parsed mount has a file-system type");
    }
    const std::string unescaped = unescapeMountPath(input);
    check(unescaped.size() <= input.size(), "unescaping never lengthens a path", unescaped);
    if (input.find('\n') == std::string_view::npos) {
        const auto one = parseMountInfoLine(input);
        check(one.has_value() == (entries.size() == 1), "a single line parses alone as in a table");
    }
    return 0;
}
