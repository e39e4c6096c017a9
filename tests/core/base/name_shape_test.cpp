// The device-name shapes checked by hand answer as the regular expressions they replace, over
// names built from the pieces where a hand-written check goes wrong: prefixes cut short or
// doubled, counts at and past their bounds, letters where digits belong, and trailing text.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/base/name_shape.h"

namespace quenwick {
namespace {

// Every head is joined to every tail. For example, "mmcblk0" + "boot0" must be never-a-disk, "sd"
// + "abcd" is one letter past the bound of three, and "nvme" + "0\n" carries a trailing newline
// that must not match.
std::vector<std::string> names() {
    const std::vector<std::string> heads = {
        "",         "fd",    "sr",     "s",     "sd",     "sdd",      "mmcblk",   "mmcblk0",
        "mmcblk12", "loop",  "ram",    "zram",  "dm-",    "dm",       "md",       "md_",
        "nbd",      "rbd",   "drbd",   "bcac",  "bcache", "ubiblock", "mtdblock", "zd",
        "usb",      "nvme",  "nvm",    "vd",    "xvd",    "xv",       "ata",      "at",
        "/dev/sd",  "/dev/", "dev/sd", "0000:", "000:",   "10000:",   "ffff:",    "FFFF:",
        "0g00:",    "2-",    "12-1.",  "2-1:",  "-",      "a-",       "2-1:1.",
    };
    const std::vector<std::string> tails = {
        "",        "0",         "1",       "12",     "007",     "a",       "ab",      "abc",
        "abcd",    "Z",         "boot0",   "boot",   "boot12",  "rpmb",    "rpm",     "p1",
        "0p1",     "0boot0",    "1x",      "-",      "_",       "\n",      "0\n",     "a\n",
        "00:1f.2", "e1:00.0",   "00:1f.8", "00:1f.", "0:1f.2",  "00:1f:2", "0G:1f.2", "00:1f.27",
        "name",    "1.4.2:1.0", ":1.0",    "1:1",    "1:1.0:2", ".",
    };
    std::vector<std::string> out;
    for (const auto& head : heads)
        for (const auto& tail : tails) out.push_back(head + tail);
    return out;
}

// std::regex_match requires the whole name to match, so each hand-written shape must also reject a
// name with any text after a valid one.
TEST(NameShape, AnswersAsTheRegularExpressions) {
    struct Case {
        const char* pattern;
        std::function<bool(std::string_view)> shape;
    };
    const Case cases[] = {
        {"(fd|sr)[0-9]*|mmcblk[0-9]+(boot[0-9]+|rpmb)", NameShape::isNeverADisk},
        {"(loop|ram|zram|dm-|md|nbd|rbd|drbd|bcache|ubiblock|mtdblock|zd)[0-9].*|md_.*",
         NameShape::isSoftwareDevice},
        {"usb[0-9]+", NameShape::isUsbRootHub},
        {"nvme[0-9]+", NameShape::isNvmeController},
        {"sd[a-z]{1,3}", NameShape::isScsiDiskName},
        {"(vd|xvd)[a-z]+", NameShape::isVirtualDiskName},
        {"ata[0-9]+", NameShape::isAtaHost},
        {"usb[0-9]+|[0-9]+-[0-9.]+(:[0-9]+\\.[0-9]+)?", NameShape::isUsbDeviceName},
        {"[0-9a-fA-F]{4,}:[0-9a-fA-F]{2}:[0-9a-fA-F]{2}\\.[0-7]", NameShape::isPciAddress},
    };
    const auto all = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Each pattern is compiled once and then run against every generated name.
        const std::regex re(c.pattern);
        std::size_t matched = 0;
        for (const auto& name : all) {
            const bool expected = std::regex_match(name, re);
            EXPECT_EQ(c.shape(name), expected) << '"' << name << '"';
            matched += expected;
        }
        // The names reach both answers for every shape.
        EXPECT_GT(matched, 0u);
        EXPECT_LT(matched, all.size());
    }
}

// prefixThen accepts text that starts with the exact prefix and is followed by between least and
// most characters of the kind, and nothing more. "sd" fails with least 1 but passes with least 0,
// "sdabcd" has four letters against a most of 3, and "xnvme1" fails because the prefix must begin
// the text.
TEST(NameShape, CountsCharactersOfOneKindWithinBounds) {
    using NameShape::Chars;
    struct Case {
        const char* text;
        const char* prefix;
        Chars kind;
        std::size_t least, most;
        bool expected;
    };
    const Case cases[] = {
        {"sda", "sd", Chars::lowercase, 1, 3, true},
        {"sd", "sd", Chars::lowercase, 1, 3, false},
        {"sd", "sd", Chars::lowercase, 0, 3, true},
        {"sdabcd", "sd", Chars::lowercase, 1, 3, false},
        {"sdA", "sd", Chars::lowercase, 1, 3, false},
        {"nvme10", "nvme", Chars::digits, 1, NameShape::any, true},
        {"nvme1a", "nvme", Chars::digits, 1, NameShape::any, false},
        {"xnvme1", "nvme", Chars::digits, 1, NameShape::any, false},
        {"0aF9", "", Chars::hex, 4, 4, true},
        {"0aG9", "", Chars::hex, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NameShape::prefixThen(c.text, c.prefix, c.kind, c.least, c.most), c.expected);
    }
}

}  // namespace
}  // namespace quenwick
