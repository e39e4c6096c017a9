// Version texts arrive from the network (the update answer) and from the build; the filter
// must pass a text unchanged or drop it, and ordering must behave on whatever passes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/update/app_version.h"
#include "fuzz_support.h"

using namespace quenwick;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split(fuzz::bytes(data, size), 2);
    const auto a = AppVersion::sanitized(parts[0]);
    const auto b = AppVersion::sanitized(parts[1]);
    (void)AppVersion::perceivedLength(parts[0]);
    (void)AppVersion::components(parts[0]);
    if (a) {
        check(*a == parts[0], "a sanitized text equals its input", *a);
        check(a->size() <= AppVersion::maxCharacters, "a sanitized text is short", *a);
        check(AppVersion::components(*a).size() <= AppVersion::maxPieces, "at most four pieces",
              *a);
        check(!AppVersion::isNewer(a, a), "a version is not newer than itself", *a);
    }
    if (a && b) {
        check(!(AppVersion::isNewer(a, b) && AppVersion::isNewer(b, a)),
              "two versions are not each newer than the other", *a);
    } else {
        check(!AppVersion::isNewer(parts[0], parts[1]), "an invalid side is never newer");
    }
    return 0;
}
