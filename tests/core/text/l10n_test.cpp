#include "core/text/l10n.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "po_reader.h"

namespace quenwick {
namespace {

using testing::poPath;
using testing::readPo;

struct SubstituteCase {
    std::string text;
    std::vector<std::string> args;
    std::string expected;
};

class SubstituteTest : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(SubstituteTest, FillsPlaceholdersInOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(L10n::substitute(c.text, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteTest,
    ::testing::Values(SubstituteCase{"%@ and %@", {"A", "B"}, "A and B"},
                      // A missing argument leaves the placeholder visible.
                      SubstituteCase{"%@ and %@", {"A"}, "A and %@"},
                      // A surplus argument is dropped.
                      SubstituteCase{"%@ and %@", {"A", "B", "C"}, "A and B"},
                      SubstituteCase{"no placeholder", {"A"}, "no placeholder"},
                      SubstituteCase{"%@", {}, "%@"},
                      // Other printf-like forms are not ours and stay as they are.
                      SubstituteCase{"%d %1$@ %% %@", {"A"}, "%d %1$@ %% A"},
                      // Searching restarts at the beginning: a placeholder brought in by an
                      // argument is filled by the next argument.
                      SubstituteCase{"x %@ y %@", {"[%@]", "B"}, "x [B] y %@"},
                      SubstituteCase{"%@%@", {"", "B"}, "B"},
                      SubstituteCase{"Ünïcode %@ 日本", {"✓"}, "Ünïcode ✓ 日本"}));

TEST(L10nText, UnknownKeyComesBackUnchanged) {
    EXPECT_EQ(L10n::text("no.such.key"), "no.such.key");
    EXPECT_EQ(L10n::text("no.such.key", {"A"}), "no.such.key");
}

TEST(L10nText, EmptyKeyIsEmptyNotTheCatalogHeader) {
    EXPECT_EQ(L10n::text(""), "");
}

TEST(L10nText, LooksUpTheEnglishCatalogUnderCUtf8) {
    // CTest runs with LANG=C.UTF-8 and no LANGUAGE: the English texts, not the keys.
    const auto en = readPo(poPath("en"));
    ASSERT_FALSE(en.empty());
    for (const char* key : {"verdict.healthy", "app.lead", "metric.spare.value", "menu.quit"}) {
        ASSERT_TRUE(en.count(key)) << key;
        EXPECT_EQ(L10n::text(key), en.at(key)) << key;
    }
    EXPECT_EQ(L10n::text("metric.spare.value", {"A", "B"}),
              L10n::substitute(en.at("metric.spare.value"), {"A", "B"}));
}

TEST(L10nText, FirstUseFromManyThreadsAgrees) {
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = L10n::text("verdict.danger"); });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, results.front());
}

// Runs the probe program with exactly the given environment and returns its output lines.
std::vector<std::string> runProbe(const std::vector<std::string>& environment,
                                  const std::vector<std::string>& keys) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(QUENWICK_L10N_PROBE)};
        for (const auto& k : keys) argv.push_back(const_cast<char*>(k.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(QUENWICK_L10N_PROBE, argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe failed";
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto nl = output.find('\n'); nl != std::string::npos; nl = output.find('\n', start)) {
        lines.push_back(output.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

struct LanguageCase {
    std::vector<std::string> environment;
    std::string language;
    std::string locale;
};

class LanguageChoiceTest : public ::testing::TestWithParam<LanguageCase> {};

// The catalog follows the chosen language whatever locales the machine has installed: no case
// here depends on ja_JP.UTF-8 or de_DE.UTF-8 being generated.
TEST_P(LanguageChoiceTest, ChoosesLanguageLocaleAndCatalog) {
    const auto& c = GetParam();
    const std::vector<std::string> keys = {"verdict.caution", "metric.powerOn.value",
                                           "no.such.key"};
    const auto lines = runProbe(c.environment, keys);
    ASSERT_EQ(lines.size(), 2 + keys.size());
    EXPECT_EQ(lines[0], c.language);
    EXPECT_EQ(lines[1], c.locale);
    const auto catalog = readPo(poPath(c.language));
    EXPECT_EQ(lines[2], catalog.at("verdict.caution"));
    EXPECT_EQ(lines[3], catalog.at("metric.powerOn.value"));
    EXPECT_EQ(lines[4], "no.such.key");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageChoiceTest,
    ::testing::Values(
        LanguageCase{{}, "en", "en_US"}, LanguageCase{{"LANG=C"}, "en", "en_US"},
        LanguageCase{{"LANG=C.UTF-8"}, "en", "en_US"}, LanguageCase{{"LANG=POSIX"}, "en", "en_US"},
        // glibc alone would ignore LANGUAGE under the C locale. With no region chosen, dates
        // and numbers follow the language of the texts.
        LanguageCase{{"LANGUAGE=ja", "LANG=C"}, "ja", "ja_JP"},
        LanguageCase{{"LANGUAGE=ja", "LANG=C.UTF-8"}, "ja", "ja_JP"},
        LanguageCase{{"LANGUAGE=ja", "LC_ALL=POSIX"}, "ja", "ja_JP"},
        LanguageCase{{"LANGUAGE=ja"}, "ja", "ja_JP"},
        LanguageCase{{"LANGUAGE=ja", "LANG=xx_QQ.UTF-8"}, "ja", "ja_JP"},
        LanguageCase{{"LANG=xx_QQ.UTF-8"}, "en", "en_US"},
        // A real region keeps its own formats, whatever the language of the texts.
        LanguageCase{{"LANGUAGE=ja", "LANG=en_GB.UTF-8"}, "ja", "en_GB"},
        LanguageCase{{"LANG=ja_JP.UTF-8"}, "ja", "ja_JP"},
        LanguageCase{{"LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, "ja", "ja_JP"},
        // LC_ALL overrides the other variables, C included.
        LanguageCase{{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, "en", "en_US"},
        LanguageCase{{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, "ja", "ja_JP"},
        // The first listed language that we ship wins; unshipped ones are passed over.
        LanguageCase{{"LANGUAGE=fr:ja:en", "LANG=de_DE.UTF-8"}, "ja", "de_DE"},
        LanguageCase{{"LANGUAGE=fr_FR:de", "LANG=ja_JP.UTF-8"}, "ja", "ja_JP"},
        LanguageCase{{"LANGUAGE=fr", "LANG=de_DE.UTF-8"}, "en", "de_DE"},
        LanguageCase{{"LANGUAGE=en_GB:ja", "LANG=ja_JP.UTF-8"}, "en", "ja_JP"},
        LanguageCase{{"LANG=de_DE.UTF-8@euro"}, "en", "de_DE"},
        LanguageCase{{"LC_NUMERIC=de_DE.UTF-8", "LANG=ja_JP.UTF-8"}, "ja", "de_DE"},
        LanguageCase{{"LC_TIME=de_DE", "LANG=ja_JP.eucJP"}, "ja", "de_DE"}));

// The system's error texts quote into our messages: in a Japanese session they come in
// Japanese UTF-8, never transliterated to a row of "?" (glibc does that while the character
// type is still "C"), whether or not the machine has a Japanese locale installed.
struct ErrorTextCase {
    std::vector<std::string> environment;
    bool japanese;
};

class SystemErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(SystemErrorTextTest, ComesInTheLanguageAndReadable) {
    const auto& c = GetParam();
    const auto lines = runProbe(c.environment, {"errno:2", "errno:21"});
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& text : {lines[2], lines[3]}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("??"), std::string::npos);
        EXPECT_FALSE(text.empty());
    }
    if (!c.japanese) {
        EXPECT_EQ(lines[2], "No such file or directory");
        return;
    }
    // Debian ships glibc's Japanese texts in libc-l10n; without them the text stays English.
    if (access("/usr/share/locale/ja/LC_MESSAGES/libc.mo", R_OK) != 0)
        GTEST_SKIP() << "glibc's Japanese messages (libc-l10n) are not installed";
    // Japanese text is multi-byte UTF-8: no byte is a plain "?" and most are past ASCII.
    EXPECT_NE(lines[2], "No such file or directory");
    EXPECT_GT(static_cast<unsigned char>(lines[2].front()), 0x7Fu) << lines[2];
}

INSTANTIATE_TEST_SUITE_P(Environments, SystemErrorTextTest,
                         ::testing::Values(ErrorTextCase{{"LANGUAGE=ja", "LANG=C"}, true},
                                           ErrorTextCase{{"LANGUAGE=ja"}, true},
                                           ErrorTextCase{{"LANG=ja_JP.UTF-8"}, true},
                                           ErrorTextCase{{"LC_ALL=ja_JP.eucJP"}, true},
                                           ErrorTextCase{{"LANG=C"}, false},
                                           ErrorTextCase{{}, false}));

}  // namespace
}  // namespace quenwick
