/*
 * Checks the mountinfo parser: parseMountInfoLine turns one line into a MountInfoEntry or into
 * nothing, unescapeMountPath decodes backslash escapes in paths, and parseMountInfo splits a whole
 * text into entries. The tests cover optional tags before the "-" separator, escaped paths,
 * malformed escapes and lines, mixed line endings and arbitrary bytes.
 */
#include "platform/mountinfo.h"

#include <gtest/gtest.h>

namespace quenwick::platform {
namespace {

// The tags shared:5 and master:1 sit between the mount options and the "-" separator. The expected
// entry shows that they are skipped, that 259:2 splits into major and minor, and that the fields
// after the separator fill fsType, source and super options.
TEST(MountInfo, ParsesFieldsAroundOptionalTags) {
    const auto e = parseMountInfoLine(
        "44 39 259:2 / /media/NVDATA rw,relatime shared:5 master:1 - ext4 /dev/nvme0n1p1 rw");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(*e, (MountInfoEntry{259, 2, "/", "/media/NVDATA", "rw,relatime", "ext4",
                                  "/dev/nvme0n1p1", "rw"}));
}

TEST(MountInfo, UnescapesPaths) {
    const auto e = parseMountInfoLine(
        "52 35 8:33 /a\\134b /run/media/al\\011ice/My\\040Disk\\012x rw - vfat /dev/sd\\040c1 rw");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->root, "/a\\b");
    EXPECT_EQ(e->target, "/run/media/al\tice/My Disk\nx");
    EXPECT_EQ(e->source, "/dev/sd c1");
}

// A backslash decodes only when three octal digits follow and their value fits a byte. Too few
// digits, a digit 8, a value of 400 octal or more, or a trailing backslash all pass through
// unchanged. Back-to-back valid escapes each decode.
TEST(MountInfo, UnescapeLeavesMalformedEscapesAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\040", " "},     {"a\\04", "a\\04"}, {"\\", "\\"},         {"\\400", "\\400"},
        {"\\08x", "\\08x"}, {"x\\", "x\\"},     {"\\101\\102", "AB"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(unescapeMountPath(in), out) << in;
}

TEST(MountInfo, SkipsMalformedLines) {
    const std::vector<std::string> bad = {
        "",
        "garbage",
        "1 2 3:4 / /x rw ext4 /dev/x rw",              // no separator
        "1 2 3-4 / /x rw - ext4 /dev/x rw",            // no colon in maj:min
        "1 2 a:4 / /x rw - ext4 /dev/x rw",            // not a number
        "1 2 3:99999999999 / /x rw - ext4 /dev/x rw",  // out of range
        "1 2 3:4 / /x rw - ext4",                      // fields missing after separator
        "x 2 3:4 / /x rw - ext4 /dev/x rw",            // bad id
    };
    // Each line fails a different check, and every one of them must give no entry at all rather
    // than a partial one.
    for (const auto& line : bad) EXPECT_FALSE(parseMountInfoLine(line).has_value()) << line;
}

// The broken line is dropped without ending the parse. The \r before the newline does not reach
// superOptions, as entries[1] shows, and the last line counts even without a final newline.
// Entries keep the order of the text.
TEST(MountInfo, ParsesWholeTableInOrder) {
    const std::string text =
        "30 1 0:25 / / rw,relatime - overlay overlay rw,lowerdir=/lower\n"
        "broken line\n"
        "44 39 259:2 / /media/NVDATA rw,relatime - ext4 /dev/nvme0n1p1 rw\r\n"
        "45 39 8:1 / /media/last rw - vfat /dev/sda1 rw";  // no final newline
    const auto entries = parseMountInfo(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fsType, "overlay");
    EXPECT_EQ(entries[1].target, "/media/NVDATA");
    EXPECT_EQ(entries[1].superOptions, "rw");
    EXPECT_EQ(entries[2].source, "/dev/sda1");
}

TEST(MountInfo, GarbageNeverCrashes) {
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>((i * 37) % 256);
    bytes += " - \\ \\0 \\07 - - -\n1 2 3:4 \\ \\ \\ - \\ \\ \\";
    const auto entries = parseMountInfo(bytes);
    // Only fsType is checked. The point is that arbitrary bytes, lone backslashes and stray
    // separators pass through without a crash, and anything kept still has a filesystem type.
    for (const auto& e : entries) EXPECT_FALSE(e.fsType.empty());
}

}  // namespace
}  // namespace quenwick::platform
