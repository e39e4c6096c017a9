/*
 * Turns mountinfo text into entries. parseMountInfo splits the text at newlines, and
 * parseMountInfoLine splits each line into fields, checks the numeric ones and finds the '-'
 * separator. unescapeMountPath decodes octal escapes in the three path fields. A line that fails
 * any check is dropped without a report.
 */
#include "platform/mountinfo.h"

#include <charconv>

namespace quenwick::platform {

namespace {

// Runs of spaces count as one separator, so no field is ever empty; only the space character
// splits.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

bool parseUnsigned(std::string_view text, unsigned& value) {
    if (text.empty()) return false;
    // from_chars refuses signs and out-of-range values, and the end check refuses trailing text,
    // so "12a" fails.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

}  // namespace

std::string unescapeMountPath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Limiting the first digit to 0–3 keeps the value within a byte, so \377 gives 255 at
        // most. For example "a\040b" becomes "a b", while a backslash followed by fewer than three
        // octal digits is copied as written.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && text[i + 1] <= '3' &&
            isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> f = fields(line);
    // At least the six leading fields, the separator and the three trailing ones.
    if (f.size() < 10) return std::nullopt;
    std::size_t separator = 0;
    // The search starts after the six fixed fields, so any optional fields come before the first
    // '-'.
    for (std::size_t i = 6; i < f.size(); ++i) {
        if (f[i] == "-") {
            separator = i;
            break;
        }
    }
    // The super options need index separator + 3, so a separator at 6 needs at least ten fields.
    if (separator == 0 || separator + 3 >= f.size()) return std::nullopt;
    unsigned id = 0;
    unsigned parent = 0;
    // id and parent only serve to reject lines that do not start with numbers; the entry keeps
    // neither.
    if (!parseUnsigned(f[0], id) || !parseUnsigned(f[1], parent)) return std::nullopt;
    const std::size_t colon = f[2].find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    MountInfoEntry e;
    if (!parseUnsigned(f[2].substr(0, colon), e.major) ||
        !parseUnsigned(f[2].substr(colon + 1), e.minor)) {
        return std::nullopt;
    }
    e.root = unescapeMountPath(f[3]);
    e.target = unescapeMountPath(f[4]);
    e.mountOptions = std::string(f[5]);
    e.fsType = std::string(f[separator + 1]);
    e.source = unescapeMountPath(f[separator + 2]);
    e.superOptions = std::string(f[separator + 3]);
    return e;
}

std::vector<MountInfoEntry> parseMountInfo(std::string_view text) {
    std::vector<MountInfoEntry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto entry = parseMountInfoLine(text.substr(pos, end - pos))) {
            entries.push_back(std::move(*entry));
        }
        // A final newline ends the loop without an empty last line, and a blank line in between
        // yields no entry.
        pos = end + 1;
    }
    return entries;
}

}  // namespace quenwick::platform
