#include "core/disks/device_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <string_view>

namespace quenwick::DeviceText {

namespace {

bool isControl(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isNewline(UChar32 c) {
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(UChar32 c) {
    return c == 0x0009 || u_charType(c) == U_SPACE_SEPARATOR;
}

icu::UnicodeString trimmed(const icu::UnicodeString& s) {
    int32_t start = 0;
    int32_t end = s.length();
    while (start < end && isWhitespace(s.char32At(start))) start = s.moveIndex32(start, 1);
    while (end > start) {
        const int32_t prev = s.moveIndex32(end, -1);
        if (!isWhitespace(s.char32At(prev))) break;
        end = prev;
    }
    return icu::UnicodeString(s, start, end - start);
}

// The code-unit offset after the first `count` grapheme clusters whose UTF-8 form fits in
// `maxBytes`, or the length when the whole text fits. A cluster may hold any number of
// combining marks, so the byte bound is what keeps a hostile one-character name small; a first
// cluster that alone is too long keeps the code points that fit.
int32_t cutOffset(const icu::UnicodeString& s, int count, std::size_t maxBytes) {
    // A grapheme holds at least one code point of at most four bytes: a short text fits whole.
    if (s.countChar32() <= count && static_cast<std::size_t>(count) * 4 <= maxBytes)
        return s.length();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const auto fitting = [&s, maxBytes](int32_t from, int32_t to, std::size_t& bytes) {
        int32_t i = from;
        while (i < to) {
            const std::size_t size = U8_LENGTH(s.char32At(i));
            if (bytes + size > maxBytes) break;
            bytes += size;
            i = s.moveIndex32(i, 1);
        }
        return i;
    };
    std::size_t bytes = 0;
    if (U_FAILURE(status) || !it) return fitting(0, s.moveIndex32(0, count), bytes);
    it->setText(s);
    int32_t pos = it->first();
    for (int i = 0; i < count; ++i) {
        const int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) return s.length();
        const int32_t end = fitting(pos, next, bytes);
        if (end < next) return i == 0 ? end : pos;
        pos = next;
    }
    return pos;
}

// The same rules for a text of ASCII only, which is what nearly every device, kernel and udev
// text is, without the round trip through UTF-16: there every control is a C0 byte or DEL, the
// only blank is the space, and every character is one byte and one grapheme cluster.
std::optional<std::string> cleanAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c < 0x20 || c == 0x7f) c = ' ';
        if (c == '%') continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;  // collapsed, or leading
        out += c;
    }
    if (out.size() > static_cast<std::size_t>(maxLength)) out.resize(maxLength);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::optional<std::string> clean(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (isAscii(*text)) return cleanAscii(*text);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(*text);

    icu::UnicodeString line;
    bool lastWasSpace = false;
    for (int32_t i = 0; i < input.length(); i = input.moveIndex32(i, 1)) {
        UChar32 c = input.char32At(i);
        if (isControl(c) || isNewline(c)) c = 0x0020;
        if (c == u'%') continue;
        // Only U+0020 collapses; other spaces such as U+00A0 stay as they are.
        if (c == 0x0020 && lastWasSpace) continue;
        lastWasSpace = c == 0x0020;
        line.append(c);
    }

    line = trimmed(line);
    const int32_t cut = cutOffset(line, maxLength, maxBytes);
    if (cut < line.length()) line = trimmed(icu::UnicodeString(line, 0, cut));
    if (line.isEmpty()) return std::nullopt;

    std::string out;
    line.toUTF8String(out);
    return out;
}

}  // namespace quenwick::DeviceText
