// The polkit action that pkexec uses for the helper, as the build generates it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/base/build_info.h"

namespace quenwick::testing {
namespace {

// Reads the polkit policy file that the build writes under QUENWICK_BUILD_DIR and checks it as
// plain text. The checks cover three things: no '@' placeholder is left, the read-health and
// run-self-test actions carry the expected authorisation defaults and Japanese texts, and each
// action's exec.path annotation names its own helper. Tags are found with regular expressions, not
// an XML parser, and the helpers return an empty string when a tag or action is missing, so the
// assertions fail on that empty value. A last test validates the file against polkit's DTD, but
// only when xmllint and the DTD are both installed.
const std::string kPolicy = std::string(QUENWICK_BUILD_DIR) + "/data/org.quenwick.Quenwick.policy";

std::string readPolicy() {
    std::ifstream in(kPolicy);
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; an
    // unreadable file yields an empty string, and every later check then fails on it.
    EXPECT_TRUE(in.good()) << kPolicy;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string element(const std::string& text, const std::string& name) {
    std::smatch m;
    // Only the first match in the given text counts, and the content may not contain '<'; for
    // example "<allow_any>no</allow_any>" gives "no", while a nested tag or an absent element
    // gives "".
    if (!std::regex_search(text, m, std::regex("<" + name + ">([^<]*)</" + name + ">"))) return {};
    return m[1];
}

TEST(PolkitPolicy, OneActionForTheInstalledHelper) {
    const std::string text = readPolicy();
    // Any '@' left in the file fails this check, including one inside a translated text.
    EXPECT_EQ(std::count(text.begin(), text.end(), '@'), 0) << "every placeholder filled";
    EXPECT_NE(text.find(R"(<action id="org.quenwick.Quenwick.read-health">)"), std::string::npos);
    // Searched over the whole file, so these three checks see whichever action's defaults come
    // first.
    EXPECT_EQ(element(text, "allow_any"), "auth_admin");
    EXPECT_EQ(element(text, "allow_inactive"), "auth_admin");
    EXPECT_EQ(element(text, "allow_active"), "yes");

    std::smatch m;
    // Like element(), this takes the first exec.path annotation in the file.
    ASSERT_TRUE(std::regex_search(
        text, m,
        std::regex(
            R"re(<annotate key="org\.freedesktop\.policykit\.exec\.path">([^<]*)</annotate>)re")));
    const std::string path = m[1];
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    const std::string tail = "/quenwick/quenwick-smart-helper";
    // Strictly greater, so at least one character precedes the tail and the substr below cannot
    // start past the end, which would throw.
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    // The install libexec directory plus the tail must appear inside the path, with a slash before
    // it; anything may precede it.
    EXPECT_NE(path.find(std::string("/") + build::installLibexecDir + tail), std::string::npos);
}

// The text of one action, from its opening tag to its end.
std::string action(const std::string& text, const std::string& id) {
    // The result runs from the opening tag up to, but not including, "</action>"; it is empty if
    // either is missing, so element() on it then finds nothing.
    const std::size_t start = text.find(R"(<action id=")" + id + R"(">)");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("</action>", start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

TEST(PolkitPolicy, SelfTestsHaveAnActionOfTheirOwnForTheirOwnProgram) {
    const std::string text = readPolicy();
    const std::string run = action(text, "org.quenwick.Quenwick.run-self-test");
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(element(run, "allow_any"), "no");
    EXPECT_EQ(element(run, "allow_inactive"), "no");
    EXPECT_EQ(element(run, "allow_active"), "auth_admin_keep");
    EXPECT_NE(run.find(R"(<description xml:lang="ja">)"), std::string::npos);
    EXPECT_NE(run.find(R"(<message xml:lang="ja">)"), std::string::npos);
    const std::regex execPath(
        R"re(<annotate key="org\.freedesktop\.policykit\.exec\.path">([^<]*)</annotate>)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run, m, execPath));
    const std::string path = m[1];
    const std::string tail = "/quenwick/quenwick-self-test-helper";
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    // pkexec picks the action by the program: the read action must name the other one.
    const std::string read = action(text, "org.quenwick.Quenwick.read-health");
    ASSERT_TRUE(std::regex_search(read, m, execPath));
    // The two annotations must differ, or pkexec could not tell from the program which action
    // applies.
    EXPECT_NE(std::string(m[1]), path);
    // Compares equal-length prefixes: for "/usr/libexec/quenwick/quenwick-self-test-helper",
    // dropping the tail leaves "/usr/libexec", and the read helper's path must start with that
    // same text.
    EXPECT_EQ(std::string(m[1]).substr(0, path.size() - tail.size()),
              path.substr(0, path.size() - tail.size()))
        << "both helpers lie in one directory";
}

TEST(PolkitPolicy, EnglishAndJapaneseTexts) {
    const std::string text = readPolicy();
    EXPECT_FALSE(element(text, "description").empty());
    EXPECT_FALSE(element(text, "message").empty());
    EXPECT_NE(text.find(R"(<description xml:lang="ja">)"), std::string::npos);
    EXPECT_NE(text.find(R"(<message xml:lang="ja">)"), std::string::npos);
}

TEST(PolkitPolicy, ValidAgainstPolkitsDtd) {
    const char* dtd = "/usr/share/polkit-1/policyconfig-1.dtd";
    // The shell's "command -v" looks xmllint up on PATH; a missing tool or DTD skips the test
    // rather than failing it.
    if (!std::filesystem::exists(dtd) || std::system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint or polkit's DTD not installed";
    const std::string cmd =
        std::string("xmllint --noout --nonet --dtdvalid ") + dtd + " '" + kPolicy + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace quenwick::testing
