// The history file is read back on every launch from a place other programs can write, so any
// bytes must decode to a file or to nothing, and a decoded file must survive being written out
// and read again unchanged. The date parser sees the same untrusted text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/history/history_file.h"
#include "fuzz_support.h"

using namespace quenwick;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::bytes(data, size);

    if (const auto date = parseHistoryDate(input)) {
        const std::string text = formatHistoryDate(*date);
        check(text == input, "a parsed date formats back to its own text", text);
    }

    const auto file = decodeHistory(input);
    if (!file) return 0;
    (void)file->valuesInRange();
    (void)encodeHistory(*file);

    const auto text = encodeHistoryChecked(*file);
    if (!text) return 0;  // keys or sessions that are not UTF-8 are never written
    const auto again = decodeHistory(*text);
    check(again.has_value(), "an encoded file decodes", *text);
    check(*again == *file, "an encoded file decodes to the same file", *text);
    check(encodeHistoryChecked(*again) == text, "encoding is stable", *text);
    return 0;
}
