/*
 * Turns udev database text into a key-to-value map and decodes the \xNN escapes of encoded values.
 * parseUdevProperties keeps only E: lines. udevText looks up one key in that map and passes its
 * value through decodeUdevEscapes.
 */
#include "platform/udev_database.h"

namespace quenwick::platform {

namespace {

// Returning -1 for a non-hex character lets the decoder fall back to copying the backslash
// unchanged.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UdevProperties parseUdevProperties(std::string_view text) {
    UdevProperties properties;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // A line needs "E:" plus at least one more character. S:, W: and other record lines are
        // dropped here.
        if (line.size() < 3 || line[0] != 'E' || line[1] != ':') continue;
        line.remove_prefix(2);
        const std::size_t eq = line.find('=');
        // An empty key or a line without '=' is skipped. An empty value, as in "E:KEY=", is kept
        // as the empty string.
        if (eq == 0 || eq == std::string_view::npos) continue;
        // A repeated key overwrites the earlier value, so the last line wins.
        properties[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return properties;
}

std::string decodeUdevEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 3 < size guarantees that both hex digits exist. After a match, i jumps
        // past them, so "A\x20B" yields "A B".
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = hexValue(text[i + 2]);
            const int low = hexValue(text[i + 3]);
            // A backslash without two hex digits after it, such as in "\xZ1", is copied as is.
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> udevText(const UdevProperties& properties, const std::string& encKey) {
    const auto it = properties.find(encKey);
    if (it == properties.end()) return std::nullopt;
    return decodeUdevEscapes(it->second);
}

}  // namespace quenwick::platform
