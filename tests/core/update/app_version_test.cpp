#include "core/update/app_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/build_info.h"

namespace quenwick {
namespace {

using Text = std::optional<std::string>;

TEST(AppVersion, SanitizedKeepsValidTextsUnchanged) {
    for (const char* text :
         {"1", "0", "1.2", "1.2.3", "10.20.30.4000", "0010.02", "9999.9999.9999.9999", "0.0.0.0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AppVersion::sanitized(std::string(text)), Text(text));
    }
}

TEST(AppVersion, SanitizedRejectsEverythingElse) {
    const std::vector<Text> invalid = {
        std::nullopt,
        "",
        ".",
        ".1",
        "1.",
        "1..2",
        "1.2.3.4.5",  // five pieces
        "12345",      // five-digit piece
        "1.23456",
        "v1.2",  // leading v
        "1.2b",  // suffix
        "1.2.3-beta",
        "1.2\n",  // trailing line feed
        " 1.2",   // leading space
        "1.2 ",
        "1,2",
        "+1.2",
        "-1",
        "1.2.3.4.",
        "１.２",                             // full-width digits are not ASCII
        "1.2\u0301",                         // a combining mark makes a digit a different character
        std::string("1\0", 2),               // an embedded NUL
        "\xff\xfe",                          // not UTF-8
        "99999.9999.9999.9999",              // 20 characters
        "9999.9999.9999.9999.9999.9999.99",  // well past the limit
        std::string(1000, '1'),
    };
    for (const auto& text : invalid) {
        SCOPED_TRACE(text ? "\"" + *text + "\"" : "absent");
        EXPECT_EQ(AppVersion::sanitized(text), std::nullopt);
    }
}

TEST(AppVersion, LongestValidTextIsNineteenCharacters) {
    const std::string longest = "9999.9999.9999.9999";
    ASSERT_EQ(AppVersion::perceivedLength(longest), AppVersion::maxCharacters);
    EXPECT_EQ(AppVersion::sanitized(longest), longest);
    // One more character in any piece breaks the piece limit as well as the length limit.
    EXPECT_EQ(AppVersion::sanitized(longest + "9"), std::nullopt);
    EXPECT_EQ(AppVersion::sanitized("9" + longest), std::nullopt);
}

TEST(AppVersion, PerceivedLengthCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"1.2", 3},
        {"é", 1},         // one code point, two bytes
        {"e\u0301", 1},   // base letter plus combining accent
        {"日本語", 3},    // three characters, nine bytes
        {"👍🏽", 1},  // emoji with a skin-tone modifier, eight bytes
        {"\xff", 1},      // a stray byte still counts
        {std::string(40, '1'), 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppVersion::perceivedLength(c.text), c.length);
    }
}

TEST(AppVersion, ManyBytesFewCharactersStillRejected) {
    // 19 characters but far more bytes: the character limit passes, the digit rule rejects it.
    std::string text;
    for (int i = 0; i < 19; ++i) text += "日";
    ASSERT_EQ(AppVersion::perceivedLength(text), 19u);
    EXPECT_EQ(AppVersion::sanitized(text), std::nullopt);
}

TEST(AppVersion, Components) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> numbers;
    };
    const std::vector<Case> cases = {
        {"1", {1}},
        {"1.2.3", {1, 2, 3}},
        {"0010.02", {10, 2}},
        {"1..2.", {1, 2}},  // empty pieces dropped
        {"1.x.3", {1, 0, 3}},
        {"", {}},
        {"99999999999999999999999", {0}},  // out of range counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppVersion::components(c.text), c.numbers);
    }
}

TEST(AppVersion, IsNewerTable) {
    struct Case {
        Text a;
        Text b;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"1.10", "1.9", true},  // numeric, not textual
        {"1.9", "1.10", false},
        {"2", "1.99.99.99", true},
        {"1.99.99.99", "2", false},
        {"1.2.0.1", "1.2", true},
        {"1.2", "1.2.0.1", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.3", "1.2.3", false},
        {"1.02", "1.2", false},
        {"1.2", "1.02", false},
        {"1.3", "1.02", true},
        {"0.0.0.1", "0", true},
        {"9999.9999.9999.9999", "9999.9999.9999.9998", true},
        {"10", "9.9999.9999.9999", true},
        // Either side invalid: false whatever the other side.
        {"1.2.3.4.5", "1.0", false},
        {"1.0", "1.2.3.4.5", false},
        {"2.0-beta", "1.0", false},
        {"1.0", "2.0-beta", false},
        {std::nullopt, "1.0", false},
        {"1.0", std::nullopt, false},
        {"", "1.0", false},
        {"1.0", "", false},
        {"v2", "1", false},
        {"2b", "1", false},
        {"2\n", "1", false},
        {" 2", "1", false},
        {"12345", "1", false},
        {"99999.9999.9999.9999", "1", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a ? *c.a : "absent") + " vs " + (c.b ? *c.b : "absent"));
        EXPECT_EQ(AppVersion::isNewer(c.a, c.b), c.newer);
    }
}

TEST(AppVersion, NewerIsAntisymmetricOnValidVersions) {
    const std::vector<std::string> versions = {"0",   "1", "1.0",        "1.2",     "1.2.0", "1.10",
                                               "1.9", "2", "1.99.99.99", "1.2.0.1", "0010.2"};
    for (const auto& a : versions) {
        for (const auto& b : versions) {
            SCOPED_TRACE(a + " vs " + b);
            EXPECT_FALSE(AppVersion::isNewer(a, b) && AppVersion::isNewer(b, a));
        }
        EXPECT_FALSE(AppVersion::isNewer(a, a)) << a;
    }
}

TEST(AppVersion, CurrentIsTheFilteredBuildVersion) {
    EXPECT_EQ(AppVersion::current(), AppVersion::sanitized(std::string(build::version)));
    // The project's own version must pass the filter, or the update check could never decide.
    EXPECT_TRUE(AppVersion::current().has_value()) << build::version;
}

}  // namespace
}  // namespace quenwick
