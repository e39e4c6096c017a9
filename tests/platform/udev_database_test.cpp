/*
 * Tests the text handling for udev database entries. parseUdevProperties keeps only "E:" lines
 * with a non-empty key and splits each at its first '='. decodeUdevEscapes turns well-formed \xHH
 * escapes into bytes and leaves anything else as written. udevText looks up a key and decodes its
 * value. The last test feeds arbitrary bytes to show that parsing and decoding finish.
 */
#include "platform/udev_database.h"

#include <gtest/gtest.h>

namespace quenwick::platform {
namespace {

TEST(UdevDatabase, ReadsPropertyLinesOnly) {
    const std::string text =
        "S:disk/by-id/ata-QEMU_HARDDISK\n"
        "W:2\n"
        "I:8941535\n"
        "E:ID_ATA=1\n"
        "E:ID_MODEL_ENC=QEMU\\x20HARDDISK\\x20\\x20\n"
        "E:EMPTY=\n"
        "E:WITH=EQUALS=SIGN\n"
        "E:=novalue\n"
        "E:NOEQUALS\n"
        "G:systemd\n"
        "E:LAST=no newline";
    const UdevProperties p = parseUdevProperties(text);
    // Splitting at the first '=' keeps "EQUALS=SIGN" whole. "E:=novalue" and "E:NOEQUALS" are
    // dropped, and the last line counts without a trailing newline. The _ENC value is stored still
    // escaped.
    EXPECT_EQ(p, (UdevProperties{{"ID_ATA", "1"},
                                 {"ID_MODEL_ENC", "QEMU\\x20HARDDISK\\x20\\x20"},
                                 {"EMPTY", ""},
                                 {"WITH", "EQUALS=SIGN"},
                                 {"LAST", "no newline"}}));
}

TEST(UdevDatabase, DecodesHexEscapes) {
    // Only \x followed by two hex digits, in either case, is decoded. A double backslash is not
    // collapsed, and short or non-hex escapes stay literal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QEMU\\x20HARDDISK", "QEMU HARDDISK"},
        {"\\x2fdev\\x2F", "/dev/"},
        {"caf\\xc3\\xa9", "caf\xc3\xa9"},
        {"back\\\\slash", "back\\\\slash"},
        {"\\x2", "\\x2"},
        {"\\xzz", "\\xzz"},
        {"\\x", "\\x"},
        {"\\", "\\"},
        {"end\\x41", "endA"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decodeUdevEscapes(in), out) << in;
}

TEST(UdevDatabase, TextOfEncodedKey) {
    const UdevProperties p = {{"ID_FS_LABEL", "My_Disk"}, {"ID_FS_LABEL_ENC", "My\\x20Disk"}};
    EXPECT_EQ(udevText(p, "ID_FS_LABEL_ENC"), std::optional<std::string>("My Disk"));
    // An absent key gives nullopt, not an empty string.
    EXPECT_EQ(udevText(p, "ID_MODEL_ENC"), std::nullopt);
}

TEST(UdevDatabase, GarbageNeverCrashes) {
    std::string bytes = "E:";
    // 131 is odd, so (i * 131) % 256 runs through all 256 byte values every 256 steps, NUL and
    // newline included. The trailing "\x" leaves a truncated escape at the very end.
    for (int i = 0; i < 1024; ++i) bytes += static_cast<char>((i * 131) % 256);
    bytes += "\\x";
    const UdevProperties p = parseUdevProperties(bytes);
    for (const auto& [k, v] : p) {
        EXPECT_FALSE(k.empty());
        decodeUdevEscapes(v);
    }
}

}  // namespace
}  // namespace quenwick::platform
