/*
 * Checks DeviceText::clean, which turns an optional device-supplied string into a single line of
 * text or nullopt. The parameterised cases fix the exact result for whitespace, controls, percent
 * signs, invalid UTF-8 and the 64-character cut. Further tests count length in user-perceived
 * characters and compare ASCII input with and without a trailing no-break space. They also check
 * each present result of the hostile cases against the rules in unsafeIn. Every present result is
 * expected to be non-empty.
 */
#include "core/disks/device_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenwick {
namespace {

struct CleanCase {
    const char* label;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

// Gives n letters cycling through the alphabet from first, e.g. letters(3) is "abc" and
// letters(28) ends in "ab", so long inputs stay plain ASCII with no spaces.
std::string letters(int n, char first = 'a') {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

class DeviceTextClean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(DeviceTextClean, GivesExpectedText) {
    EXPECT_EQ(DeviceText::clean(GetParam().input), GetParam().expected) << GetParam().label;
}

const std::string nbsp = "\u00A0";
const std::string zwj = "\u200D";

// Runs of blanks, tabs and line breaks inside become one space and are trimmed at the ends, and
// controls and a zero-width joiner become a space. Percent signs are removed, so "A % B" gives "A
// B". No-break spaces inside are kept but trimmed at the ends. Text past 64 characters is cut and
// then trimmed, so "63 letters, space, more" loses the space too. Invalid bytes become U+FFFD
// rather than vanishing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTextClean,
    ::testing::Values(
        CleanCase{"absent", std::nullopt, std::nullopt}, CleanCase{"empty", "", std::nullopt},
        CleanCase{"only blanks and breaks", "  \t\r\n \u2028 \u0085 ", std::nullopt},
        CleanCase{"plain", "Samsung SSD 990 PRO", "Samsung SSD 990 PRO"},
        CleanCase{"line break between words", "Disk\nOne", "Disk One"},
        CleanCase{"CRLF between words", "Disk\r\nOne", "Disk One"},
        CleanCase{"paragraph separator", "Disk\u2029One", "Disk One"},
        CleanCase{"tab between words", "Disk\tOne", "Disk One"},
        CleanCase{"three spaces", "Disk   One", "Disk One"},
        CleanCase{"NVMe padding to 40", "QEMU NVMe Ctrl                          ",
                  "QEMU NVMe Ctrl"},
        CleanCase{"NUL and DEL controls", std::string("Acme\0Box\x7f", 9), "Acme Box"},
        CleanCase{"C1 control", "Acme\u0090Box", "Acme Box"},
        CleanCase{"percent after a number", "100% Fast", "100 Fast"},
        CleanCase{"percent between spaces", "A % B", "A B"},
        CleanCase{"only percent signs", "%%%", std::nullopt},
        CleanCase{"format string survives as text", "%s%n%x Disk", "snx Disk"},
        CleanCase{"zero-width joiner", "a" + zwj + "b", "a b"},
        CleanCase{"two no-break spaces inside", "a" + nbsp + nbsp + "b", "a" + nbsp + nbsp + "b"},
        CleanCase{"no-break spaces at the ends", nbsp + "ab" + nbsp, "ab"},
        CleanCase{"ideographic space trimmed", "\u3000ディスク\u3000", "ディスク"},
        CleanCase{"70 letters", letters(70), letters(64)},
        CleanCase{"64 letters unchanged", letters(64), letters(64)},
        CleanCase{"63 letters, space, more", letters(63) + " xyz", letters(63)},
        CleanCase{"cut lands in spaces", letters(60) + nbsp + nbsp + nbsp + nbsp + "tail",
                  letters(60)},
        CleanCase{"leading blanks do not count", "    " + letters(64), letters(64)},
        CleanCase{"invalid UTF-8 becomes replacement", "Disk\xff\xfeOne", "Disk\uFFFD\uFFFDOne"},
        CleanCase{"truncated UTF-8 sequence", "Disk\xe3\x81", "Disk\uFFFD"}));

TEST(DeviceText, CountsUserPerceivedCharacters) {
    // "e" + combining acute is one character: 64 of them fit, and the 65th is cut whole.
    std::string accented;
    for (int i = 0; i < 65; ++i) accented += "e\u0301";
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "e\u0301";
    EXPECT_EQ(DeviceText::clean(accented), expected);

    // The two regional-indicator code points form one character, so 64 flags are 128 code points
    // yet fit, and the added "x" is the part cut.
    const std::string flag = "\U0001F1EF\U0001F1F5";  // one flag, two code points
    std::string flags;
    for (int i = 0; i < 64; ++i) flags += flag;
    EXPECT_EQ(DeviceText::clean(flags + "x"), flags);
}

TEST(DeviceText, AsciiTextAnswersAsAnyOther) {
    // A trailing no-break space is trimmed by the rules, and makes the text go through the
    // Unicode path: an ASCII text must come out the same with it as without it.
    const std::string pieces[] = {"Disk", " ",    "  ", "\t", "\r\n", std::string(1, '\0'),
                                  "\x1b", "\x7f", "%",  "%%", "~",    letters(30)};
    // Each triple of pieces is wrapped as a+b+c+a so pieces appear at both ends and inside; with
    // 12 pieces that adds 1728 texts to these six.
    std::vector<std::string> texts = {"",
                                      letters(64),
                                      letters(65),
                                      letters(63) + "  x",
                                      " " + letters(64) + " ",
                                      letters(64) + "%x"};
    for (const std::string& a : pieces)
        for (const std::string& b : pieces)
            for (const std::string& c : pieces) texts.push_back(a + b + c + a);
    for (const std::string& text : texts)
        EXPECT_EQ(DeviceText::clean(text), DeviceText::clean(text + nbsp)) << '"' << text << '"';
}

TEST(DeviceText, MaxLengthIs64) {
    // The 64-character cut asserted in the cases above.
    EXPECT_EQ(DeviceText::maxLength, 64);
}

// What every cleaned name must be, whatever came in: well-formed UTF-8 of bounded size, with no
// byte a terminal acts on (C0, DEL, and C1 both as raw bytes and as encoded code points), no
// bidirectional override or isolate and no line break. Empty when it holds; else the fault.
std::string unsafeIn(const std::string& text) {
    if (text.size() > DeviceText::maxBytes) return "longer than maxBytes";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Sequence length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4. A continuation byte, or 0xF8 and above, gives 0 and is reported.
        std::size_t n = b < 0x80           ? 1
                        : (b >> 5) == 0x6  ? 2
                        : (b >> 4) == 0xE  ? 3
                        : (b >> 3) == 0x1E ? 4
                                           : 0;
        if (n == 0 || i + n > text.size()) return "malformed UTF-8 at byte " + std::to_string(i);
        // The lead byte keeps its low payload bits (0x7F >> n leaves 5 bits for n = 2, 4 for 3, 3
        // for 4), and each continuation byte then adds six. For example, "\xc3\xa9" gives (0x03 <<
        // 6) | 0x29 = 0xE9.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return "malformed UTF-8 at byte " + std::to_string(i);
            c = (c << 6) | (cont & 0x3F);
        }
        // Each length has a least code point, and a smaller value was encoded longer than needed.
        // For example, "\xc0\xaf" decodes to 0x2F, which is below 0x80.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return "overlong or surrogate at byte " + std::to_string(i);
        // 0x7F through 0x9F covers DEL and the C1 range as decoded code points. A raw C1 byte
        // never gets this far because a lone 0x80 to 0x9F byte fails the length check above.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "control U+" + std::to_string(c);
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
            c == 0x200F || c == 0x061C)
            return "bidi control U+" + std::to_string(c);
        if (c == 0x2028 || c == 0x2029) return "line separator";
        i += n;
    }
    return {};
}

// Appends piece until the string is at least bytes long, so the result can overshoot by less than
// one piece.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

// The outer optional says whether an exact result is checked; the inner one is that result, so
// Exact(std::nullopt) demands that clean gives nothing at all.
struct HostileCase {
    const char* label;
    std::string input;
    // The exact result where it says something; absent: only the safety rules are checked.
    std::optional<std::optional<std::string>> expected;
};

// Names an attacker chooses: a mount point, a volume label, a USB device's strings, an ATA
// disk's IDENTIFY text. The report prints them where root may read it on a terminal.
TEST(DeviceText, HostileNamesComeOutAsOneSafeLine) {
    using Exact = std::optional<std::string>;
    // Raw C1 bytes such as 0x9B are not valid UTF-8 alone and so become U+FFFD, while the same
    // values as encoded code points become spaces. ESC and BEL are replaced but the printable text
    // after them stays. The 10 kB of letters keeps only the first 64.
    const HostileCase cases[] = {
        {"forged report line", "x\nHealthy: This disk is healthy (forged)\n",
         Exact("x Healthy: This disk is healthy (forged)")},
        {"colour and conceal codes", "\x1b[32mHealthy\x1b[8m hidden\x1b[0m",
         Exact("[32mHealthy [8m hidden [0m")},
        {"window title (OSC ... BEL)",
         "\x1b]0;pwned\x07"
         "disk",
         Exact("]0;pwned disk")},
        {"window title (OSC ... ST)", "\x1b]2;pwned\x1b\\disk", Exact("]2;pwned \\disk")},
        {"C1 CSI as a code point", "a\u009b31mb", Exact("a 31mb")},
        {"C1 CSI and OSC as raw bytes",
         "a\x9b"
         "31m\x9d"
         "0;t\x9c"
         "b",
         Exact("a\uFFFD31m\uFFFD0;t\uFFFDb")},
        {"DEL and backspaces",
         "safe\x08\x08\x08\x08"
         "evil\x7f",
         Exact("safe evil")},
        {"carriage return overwrites the line", "Danger\rHealthy", Exact("Danger Healthy")},
        {"bidi overrides", "abc\u202edcba\u202c\u202a\u202b\u202d x", Exact("abc dcba x")},
        {"bidi isolates", "\u2066a\u2067b\u2068c\u2069", Exact("a b c")},
        {"line and paragraph separators", "a\u2028b\u2029c\u0085d", Exact("a b c d")},
        {"overlong slash and NUL",
         "a\xc0\xaf\xc0\x80"
         "b",
         std::nullopt},
        {"encoded surrogate",
         "a\xed\xa0\x80"
         "b",
         std::nullopt},
        {"beyond U+10FFFF",
         "a\xf4\x90\x80\x80"
         "b",
         std::nullopt},
        {"lone continuation bytes",
         "\x80\xbf\x80"
         "disk",
         std::nullopt},
        {"10 kB of letters", repeated("abcdefghij", 10240),
         Exact(repeated("abcdefghij", 64).substr(0, 64))},
        {"10 kB of newlines and ESC", repeated("\n\x1b", 10240), Exact(std::nullopt)},
        {"10 kB of ESC sequences", repeated("\x1b[2J", 10240), std::nullopt},
        {"10 kB of bidi overrides", repeated("\u202e", 10240), Exact(std::nullopt)},
        {"10 kB of invalid bytes", repeated("\xff", 10240), std::nullopt},
        // One character: a letter carrying thousands of combining marks.
        {"10 kB in one character", "e" + repeated("\u0301", 10240), std::nullopt},
        {"one huge character after a word", "disk " + ("e" + repeated("\u0301", 10240)),
         Exact("disk")},
    };
    // Exact results are compared only where given; every present result, exact or not, must pass
    // unsafeIn and be non-empty.
    for (const HostileCase& c : cases) {
        const std::optional<std::string> cleaned = DeviceText::clean(c.input);
        if (c.expected) {
            EXPECT_EQ(cleaned, *c.expected) << c.label;
        }
        if (cleaned) {
            EXPECT_EQ(unsafeIn(*cleaned), "") << c.label;
            EXPECT_FALSE(cleaned->empty()) << c.label;
        }
    }
}

TEST(DeviceText, GarbageNeverCrashes) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Two copies of all 256 byte values: a result must exist and hold no percent sign, newline or
    // double space, whatever the bytes decode to.
    const auto cleaned = DeviceText::clean(bytes + bytes);
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(cleaned->find('%'), std::string::npos);
    EXPECT_EQ(cleaned->find('\n'), std::string::npos);
    EXPECT_EQ(cleaned->find("  "), std::string::npos);
}

}  // namespace
}  // namespace quenwick
