// The self-test words: durations as a person says them, progress with the time left, and the
// lead line above the start buttons, in English and Japanese.
#include "core/present/self_test_texts.h"

#include <gtest/gtest.h>

#include "output/output_fixture.h"

namespace quenwick {
namespace {

// One row of the table: a whole number of minutes and the exact text expected for it in English
// and in Japanese.
struct AboutCase {
    std::uint32_t minutes;
    const char* english;
    const char* japanese;
};

class AboutTest : public ::testing::TestWithParam<AboutCase> {};

// The Japanese text is taken from the call run inside testing::composedIn with "ja" and "ja_JP",
// while the English call is made directly with "en_US".
TEST_P(AboutTest, SaysHoursAndMinutes) {
    const AboutCase& c = GetParam();
    EXPECT_EQ(SelfTestTexts::about(c.minutes, "en_US"), c.english);
    EXPECT_EQ(testing::composedIn("ja", "ja_JP",
                                  [&] { return SelfTestTexts::about(c.minutes, "ja_JP"); }),
              c.japanese);
}

// The rows trace the split into hours and minutes: 112 is 1 × 60 + 52, giving "1 hour 52 minutes",
// and 121 is 2 × 60 + 1, giving a singular "minute". With 60 the zero minutes are left out, and
// 1500 stays "25 hours", so hours never roll over into days.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutTest,
    ::testing::Values(AboutCase{1, "about 1 minute", "約 1 分"},
                      AboutCase{2, "about 2 minutes", "約 2 分"},
                      AboutCase{60, "about 1 hour", "約 1 時間"},
                      AboutCase{112, "about 1 hour 52 minutes", "約 1 時間 52 分"},
                      AboutCase{121, "about 2 hours 1 minute", "約 2 時間 1 分"},
                      AboutCase{1500, "about 25 hours", "約 25 時間"}));

TEST(SelfTestTexts, ProgressWithAndWithoutTimeLeft) {
    // 68 minutes left is written as 1 hour 8 minutes. An absent time left drops the whole tail
    // after the percentage, and its comma with it.
    EXPECT_EQ(SelfTestTexts::progress(40, 68, "en_US"), "40% done, about 1 hour 8 minutes left");
    EXPECT_EQ(SelfTestTexts::progress(40, std::nullopt, "en_US"), "40% done");
    EXPECT_EQ(
        testing::composedIn("ja", "ja_JP", [] { return SelfTestTexts::progress(40, 68, "ja_JP"); }),
        "40% 完了、残り約 1 時間 8 分");
}

TEST(SelfTestTexts, LeadNamesBothDurationsOrSaysExtendedIsLonger) {
    SelfTestFacts facts{true, 2, 112, std::nullopt};
    EXPECT_EQ(SelfTestTexts::lead(facts, "en_US"),
              "The disk can test itself while you go on working: a short test takes about 2 "
              "minutes, an extended test, which reads the whole disk, about 1 hour 52 minutes.");
    // Without an extended estimate, the sentence switches to "much longer" after a semicolon,
    // while the short duration stays.
    facts.extendedMinutes.reset();
    EXPECT_EQ(SelfTestTexts::lead(facts, "en_US"),
              "The disk can test itself while you go on working: a short test takes about 2 "
              "minutes; an extended test reads the whole disk and takes much longer.");
    // With neither estimate, only the fallback phrase is checked, not the whole sentence.
    facts.shortMinutes.reset();
    EXPECT_NE(SelfTestTexts::lead(facts, "en_US").find("as long as the disk needs"),
              std::string::npos);
}

TEST(SelfTestTexts, RunningTitleNamesTheKindWhenKnown) {
    // runningTitle takes no locale; the unknown kind falls back to a generic title.
    EXPECT_EQ(SelfTestTexts::runningTitle(SelfTestRunKind::shortTest), "Short test running");
    EXPECT_EQ(SelfTestTexts::runningTitle(SelfTestRunKind::extendedTest), "Extended test running");
    EXPECT_EQ(SelfTestTexts::runningTitle(SelfTestRunKind::unknown), "Self-test running");
}

TEST(SelfTestTexts, ConfirmationSaysTheDurationAndThatClosingDoesNotStopIt) {
    EXPECT_EQ(SelfTestTexts::confirmTitle(SelfTestRunKind::extendedTest, "Built-in SSD"),
              "Run an extended self-test of Built-in SSD?");
    const std::string body = SelfTestTexts::confirmBody(54, "en_US");
    EXPECT_NE(body.find("takes about 54 minutes"), std::string::npos) << body;
    EXPECT_NE(body.find("Closing Quenwick does not stop the test"), std::string::npos) << body;
    // With no duration, no raw "%@" may be left behind in the body.
    EXPECT_EQ(SelfTestTexts::confirmBody(std::nullopt, "en_US").find("%@"), std::string::npos);
}

}  // namespace
}  // namespace quenwick
