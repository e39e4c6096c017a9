// The update server's answer comes off the network: the content type and body are whatever
// the other side (or anything in between) sends. Input: content type, NUL, body; without a NUL
// the whole input is the body and there is no content type.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/update/app_version.h"
#include "core/update/update_check.h"
#include "fuzz_support.h"

using namespace quenwick;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::bytes(data, size);
    std::optional<std::string> contentType;
    std::string_view body = input;
    if (const auto at = input.find('\0'); at != std::string_view::npos) {
        contentType = std::string(input.substr(0, at));
        body = input.substr(at + 1);
    }

    const bool accepted = UpdateCheck::looksLikeUpdateResponse(contentType, body);
    if (accepted) {
        check(!body.empty() && body.size() <= UpdateCheck::maxBodyBytes,
              "an accepted body has 1 to maxBodyBytes bytes");
    }
    const auto version = UpdateCheck::parse(body);
    if (version) {
        check(AppVersion::sanitized(*version) == version, "a parsed version passes the filter",
              *version);
        const auto status =
            UpdateCheck::decide(UpdateCheck::FetchOutcome::version(*version), std::string("1.0"));
        (void)status;
    }
    return 0;
}
