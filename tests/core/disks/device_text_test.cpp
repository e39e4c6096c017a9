#include "core/disks/device_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quenwick {
namespace {

struct CleanCase {
    const char* label;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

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

    const std::string flag = "\U0001F1EF\U0001F1F5";  // one flag, two code points
    std::string flags;
    for (int i = 0; i < 64; ++i) flags += flag;
    EXPECT_EQ(DeviceText::clean(flags + "x"), flags);
}

TEST(DeviceText, MaxLengthIs64) {
    EXPECT_EQ(DeviceText::maxLength, 64);
}

TEST(DeviceText, GarbageNeverCrashes) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const auto cleaned = DeviceText::clean(bytes + bytes);
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(cleaned->find('%'), std::string::npos);
    EXPECT_EQ(cleaned->find('\n'), std::string::npos);
    EXPECT_EQ(cleaned->find("  "), std::string::npos);
}

}  // namespace
}  // namespace quenwick
