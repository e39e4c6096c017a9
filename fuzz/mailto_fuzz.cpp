// The feedback link carries texts from devices (disk names in the body) and the catalog; mail
// programs and browsers parse it strictly, so whatever goes in, a single plain-ASCII URL with
// exactly one query must come out. Input: recipient, NUL, subject, NUL, body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/output/feedback_report.h"
#include "fuzz_support.h"

using namespace quenwick;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split(fuzz::bytes(data, size), 3);
    const auto url = FeedbackReport::mailtoURL(parts[0], parts[1], parts[2]);
    check(url.has_value(), "every input has a link");
    const std::string& text = *url;
    check(text.rfind("mailto:", 0) == 0, "the link starts with mailto:", text);
    for (const unsigned char c : text) {
        check(c > 0x20 && c < 0x7f, "the link is printable ASCII without spaces", text);
    }
    const auto query = text.find("?subject=");
    check(query != std::string::npos, "the link has a subject", text);
    check(text.find('?') == query, "one question mark, before the subject", text);
    const auto bodyAt = text.find("&body=", query);
    check(bodyAt != std::string::npos, "the link has a body", text);
    check(text.find('&') == bodyAt, "one ampersand, before the body", text);
    check(text.find('#') == std::string::npos, "no fragment", text);
    const std::string ascii = FeedbackReport::Encoding::asciiOnly(parts[1]);
    for (const unsigned char c : ascii) check(c < 0x80, "asciiOnly leaves only ASCII", ascii);
    return 0;
}
