// The application's side of the self-test helper: its line parsed strictly, and the disk found by
// name among the health sources.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "platform/self_test_mode.h"
#include "probe/helper_protocol.h"

namespace quenwick::testing {
namespace {

namespace SelfTestMode = platform::SelfTestMode;

// Formats with the helper's own formatter and uses its return value as the length, so the parser
// is tested on exactly the text the helper would print.
std::string formatted(const char* name, int code, std::int32_t status, qw_self_test_info info) {
    char line[QW_SELF_TEST_LINE_MAX];
    return std::string(
        line, qw_helper_format_self_test_line(line, sizeof line, name, code, status, &info));
}

TEST(SelfTestClient, ParsesWhatTheHelperPrints) {
    struct Case {
        const char* name;
        int code;
        std::int32_t status;
        qw_self_test_info info;
    };
    // The cases push fields to their limits, such as status INT32_MIN, 100 percent and UINT32_MAX
    // extended minutes, so the parser must accept each field's full range.
    const Case cases[] = {
        {"sda", QW_SELF_TEST_OK, 0, {1, 0, 0, 2, 54}},
        {"sdb", QW_SELF_TEST_BUSY, 0, {1, 1, 40, 1, 513}},
        {"nvme0", QW_SELF_TEST_REFUSED, 0x1D, {1, 0, 0, 2, 30}},
        {"nvme1", QW_SELF_TEST_UNSUPPORTED, 0, {0, 0, 0, 2, 0}},
        {"nvme2", QW_SELF_TEST_OPEN_FAILED, 2, {0, 0, 0, 0, 0}},
        {"sdc", QW_SELF_TEST_COMMAND_FAILED, INT32_MIN, {1, 0, 100, 0, UINT32_MAX}},
        {"sdd", QW_SELF_TEST_IDLE, 0, {1, 0, 0, 2, 54}},
    };
    for (const Case& c : cases) {
        // The second argument is the disk the caller asked about; a line naming any other disk is
        // refused.
        const auto answer =
            SelfTestMode::parseHelperLine(formatted(c.name, c.code, c.status, c.info), c.name);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->code, c.code) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_EQ(answer->info.supported, c.info.supported) << c.name;
        EXPECT_EQ(answer->info.in_progress, c.info.in_progress) << c.name;
        EXPECT_EQ(answer->info.percent_done, c.info.percent_done) << c.name;
        EXPECT_EQ(answer->info.short_minutes, c.info.short_minutes) << c.name;
        EXPECT_EQ(answer->info.extended_minutes, c.info.extended_minutes) << c.name;
    }
}

TEST(SelfTestClient, AnythingElseIsNoAnswer) {
    // Taken together, these cases require exactly one line: it names the asked disk, has eight
    // fields separated by single spaces, and ends in a lone "\n". Each number must be plain
    // decimal without a sign or leading zero (so "-0" and "+1" are refused) and must fit its
    // field, signed 32 bits for the status and unsigned 32 bits for the minutes. The flags must be
    // 0 or 1, the percentage at most 100, and the code one the helper can produce.
    const std::vector<std::string> malformed = {
        "",
        "sda 0 0 1 0 0 2 54",    // unterminated
        "sdb 0 0 1 0 0 2 54\n",  // another disk
        "sda 0 0 1 0 0 2 54\nsda 0 0 1 0 0 2 54\n",
        "sda 0 0 1 0 0 2\n",       // a field missing
        "sda 0 0 1 0 0 2 54 1\n",  // one too many
        "sda 1 0 0 0 0 0 0\n",     // a code the helper cannot have
        "sda 10 0 0 0 0 0 0\n",
        "sda 0 0 2 0 0 2 54\n",    // not 0 or 1
        "sda 0 0 1 0 101 2 54\n",  // no such percentage
        "sda 0 0 1 0 0 02 54\n",   // leading zero
        "sda 0 -0 1 0 0 2 54\n",
        "sda 0 +1 1 0 0 2 54\n",
        "sda 0 0 1 0 0 -2 54\n",
        "sda 0 0 1 0 0 2 4294967296\n",  // past 32 bits
        "sda 0 2147483648 1 0 0 2 54\n",
        "sda  0 0 1 0 0 2 54\n",
        "sda 0 0 1 0 0 2 54 \n",
        "sda 0 0 1 0 0 2 54\r\n",
    };
    for (const auto& line : malformed)
        EXPECT_FALSE(SelfTestMode::parseHelperLine(line, "sda")) << line;
}

TEST(SelfTestClient, TheDiskByItsNameAmongTheHealthSources) {
    // Each key is a disk name, and its value is the device the health data is read from; for
    // nvme0n1 that value is the controller /dev/nvme0.
    const std::map<std::string, std::string> sources = {
        {"sda", "/dev/sda"}, {"nvme0n1", "/dev/nvme0"}, {"vda", "/dev/vda"}};
    EXPECT_EQ(SelfTestMode::sourceOf("sda", sources), "/dev/sda");
    // The /dev path of a disk finds it too.
    EXPECT_EQ(SelfTestMode::sourceOf("/dev/sda", sources), "/dev/sda");
    EXPECT_EQ(SelfTestMode::sourceOf("nvme0n1", sources), "/dev/nvme0");
    EXPECT_EQ(SelfTestMode::sourceOf("nvme0", sources), std::nullopt)
        << "the disk's name, not its controller's";
    // Having a map entry alone is not enough: vda is listed, yet it yields no source.
    EXPECT_EQ(SelfTestMode::sourceOf("vda", sources), std::nullopt) << "no health source";
    EXPECT_EQ(SelfTestMode::sourceOf("sdb", sources), std::nullopt);
    // Only the three words short, extended and stop map to actions; "long" and "conveyance" are
    // refused.
    EXPECT_EQ(SelfTestMode::actionFrom("short"), QW_SELF_TEST_SHORT);
    EXPECT_EQ(SelfTestMode::actionFrom("extended"), QW_SELF_TEST_EXTENDED);
    EXPECT_EQ(SelfTestMode::actionFrom("stop"), QW_SELF_TEST_STOP);
    EXPECT_EQ(SelfTestMode::actionFrom("conveyance"), std::nullopt);
    EXPECT_EQ(SelfTestMode::actionFrom("long"), std::nullopt);
}

TEST(SelfTestClient, MessagesNameTheDiskAndTheMinutes) {
    SelfTestMode::Answer started;
    started.code = QW_SELF_TEST_OK;
    // Supported, not running, 0 percent done, a short test of 2 minutes and an extended test of
    // 54.
    started.info = {1, 0, 0, 2, 54};
    const std::string shortText = SelfTestMode::message(started, QW_SELF_TEST_SHORT, "sda");
    EXPECT_NE(shortText.find("sda"), std::string::npos) << shortText;
    // The spaces make 2 match as a whole number, not as a digit inside some other number.
    EXPECT_NE(shortText.find(" 2 "), std::string::npos) << shortText;
    const std::string longText = SelfTestMode::message(started, QW_SELF_TEST_EXTENDED, "sda");
    EXPECT_NE(longText.find("54"), std::string::npos) << longText;
    EXPECT_NE(shortText, longText);
    std::vector<std::string> texts;
    for (const int code : {QW_SELF_TEST_UNSUPPORTED, QW_SELF_TEST_BUSY, QW_SELF_TEST_ASLEEP,
                           QW_SELF_TEST_IDLE, QW_SELF_TEST_REFUSED}) {
        SelfTestMode::Answer a;
        a.code = code;
        a.status = 0x1D;
        texts.push_back(SelfTestMode::message(a, QW_SELF_TEST_SHORT, "nvme0n1"));
        EXPECT_NE(texts.back().find("nvme0n1"), std::string::npos) << texts.back();
        // A text still containing "selfTest." would mean the untranslated key came through instead
        // of a message.
        EXPECT_EQ(texts.back().find("selfTest."), std::string::npos) << "a key, not a text";
    }
    // 0x1D is 29 in decimal; only the REFUSED message, the fifth, has to show the status.
    EXPECT_NE(texts[4].find("29"), std::string::npos) << "the status the disk gave";
    // The set is as large as the list, so the five codes give five different messages.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}

}  // namespace
}  // namespace quenwick::testing
