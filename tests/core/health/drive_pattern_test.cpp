// The drive database's patterns tried without regcomp answer as regcomp does: over a table of
// the syntax they use and the syntax left to regcomp, over generated patterns, and over every
// pattern of the installed database.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/health/drive_database.h"
#include "core/health/drive_knowledge.h"
#include "core/health/drive_pattern.h"

namespace quenwick {
namespace {

using DrivePattern::matchesWhole;
using DrivePattern::matchesWholeByRegcomp;
using DrivePattern::matchesWholeDirect;

TEST(DrivePattern, AnswersAsRegcompOrLeavesThePatternToIt) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
        bool direct;  // read without regcomp
    };
    const Case cases[] = {
        {"ST3(20|40)0[0-9]{2}A", "ST320012A", true, true},
        {"ST3(20|40)0[0-9]{2}A", "ST330012A", false, true},
        {"ST3(20|40)0[0-9]{2}A", "ST320012AX", false, true},  // the whole text
        {"(Hitachi )?HTS5410[1864]0G9(AT|SA)00", "HTS541040G9SA00", true, true},
        {"(Hitachi )?HTS5410[1864]0G9(AT|SA)00", "Hitachi HTS541060G9AT00", true, true},
        {"WDC WD[0-9]+[A-Z]?-.*", "WDC WD5000A-00TMA0", true, true},
        {"WDC WD[0-9]+[A-Z]?-.*", "WDC WD5000AAKS-00TMA0", false, true},
        {"WDC WD[0-9]+[A-Z]?-.*", "WDC WD-", false, true},
        {"X[^0-9]Y", "XaY", true, true},
        {"X[^0-9]Y", "X5Y", false, true},
        {"X[]a]Y", "X]Y", true, true},
        {"X[a-]Y", "X-Y", true, true},
        {"X\\.Y", "X.Y", true, true},
        {"X\\.Y", "XzY", false, true},
        {"X.Y", "XzY", true, true},
        {"A{2,3}", "AAA", true, true},
        {"A{2,3}", "AAAA", false, true},
        {"A{2,}", "AAAAA", true, true},
        {"(AB|A)(BC|C)", "ABC", true, true},  // the answer needs a step back
        {"(A*)*B", "AAAB", false, true},  // repeats what may match nothing: never given to regcomp
        {"(A?){3}B", "AB", false, true},
        {"A|B|", "A", true, false},  // an empty alternative: regcomp's
        {"^A", "A", true, false},    // an anchor
        {"\\w+", "A", true, false},  // a GNU escape
        {"[[:digit:]]", "5", true, false},
        {"[9-Z]", "A", true, false},   // a range across kinds of character
        {"A)|B", "xB)", true, false},  // unpaired: "^(A)|B)$" as regcomp reads it
        {"A(", "A", false, false},     // does not compile: matches nothing
        {"A{2,1}", "AA", false, false},
        {"AB", "A\xc3\xa9", false, false},  // a text that is not printable ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchesWholeByRegcomp(c.pattern, c.text), c.matches);
        EXPECT_EQ(matchesWhole(c.pattern, c.text), c.matches);
        const auto direct = matchesWholeDirect(c.pattern, c.text);
        EXPECT_EQ(direct.has_value(), c.direct);
        if (direct) {
            EXPECT_EQ(*direct, c.matches);
        }
    }
}

// A search that would take too long is given up and left to regcomp, never guessed at.
TEST(DrivePattern, GivesUpABoundlessSearch) {
    const std::string text(60, 'A');
    const char* pattern = "(A|AA)*(A|AA)*(A|AA)*B";
    EXPECT_FALSE(matchesWholeDirect(pattern, text).has_value());
    EXPECT_EQ(matchesWhole(pattern, text), matchesWholeByRegcomp(pattern, text));
    EXPECT_FALSE(matchesWholeDirect("A*", std::string(300, 'A')).has_value());
}

// Repetitions stacked on one another would make regcomp build an automaton of gigabytes (the
// fuzzer found " +++…+[3-4]"), and a repeated empty match takes it exponential time
// ("(B*)*{23}"): such a pattern matches nothing, by either road, and returns at once. Patterns
// of the database's own size and shape stay matched.
TEST(DrivePattern, PatternsRegcompCannotBeTrustedWithMatchNothing) {
    struct Case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const Case cases[] = {
        {" " + std::string(24, '+') + "[3-4]", " 3", false},
        {"((((((((((((((((((((((((A+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+", "AAA",
         false},
        {"((A{99}){99}){99}", "A", false},
        {"(A{1,}){32000}", "A", false},
        {"SWWDH(B*)*{23}", "SWWDH", false},  // a repeated empty match: exponential closures
        {"((B*)*){8}", "", false},
        {"(B*)*", "", false},
        {"A**", "AA", false},
        {"A||)++++++", "A", false},  // ')' closes the group regcomp is given, which may be empty
        {"ABA{22,11111}", "ABAAA", false},  // optional copies: their closures grow as a square
        {"(A?B?C?D?){200}", "ABCD", false},
        {"[0-9]{1,255}", "42", true},
        {"(A|)+", "A", false},
        {"(Hitachi )?HTS5410[1864]0G9(AT|SA)00", "HTS541040G9SA00", true},
        {"(A*)?B", "AAB", false},
        {"(A|B*)?C", "C", false},
        {"(A*)(B?)C", "AC", true},
        {"ST3(20|40)0[0-9]{2}A", "ST320012A", true},
        {"(A+)+(B+)+", "AABB", true},
        {"[0-9]{1,40}", "1234", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesWhole(c.pattern, c.text), c.matches) << c.pattern;
        EXPECT_EQ(matchesWholeByRegcomp(c.pattern, c.text), c.matches) << c.pattern;
        const auto direct = matchesWholeDirect(c.pattern, c.text);
        if (direct) {
            EXPECT_EQ(*direct, c.matches) << c.pattern;
        }
    }
}

// Patterns and texts drawn from the pieces the reader takes, with a fixed seed.
TEST(DrivePattern, AgreesWithRegcompOnGeneratedPatterns) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::vector<std::string> atoms = {"A",    "B",     "1",    " ",    "-",   ".",  "[AB]",
                                            "[^A]", "[0-9]", "[]A]", "[A-]", "\\.", "\\("};
    const std::vector<std::string> quantifiers = {"", "", "*", "+", "?", "{2}", "{0,1}", "{1,}"};
    std::function<std::string(int)> generate = [&](int depth) {
        std::string out;
        for (std::uint32_t i = 0, n = 1 + next(3); i < n; ++i) {
            if (depth < 2 && next(4) == 0) {
                out += "(";
                for (std::uint32_t j = 0, k = 1 + next(3); j < k; ++j)
                    out += (j ? "|" : "") + generate(depth + 1);
                out += ")";
            } else {
                out += atoms[next(static_cast<std::uint32_t>(atoms.size()))];
            }
            out += quantifiers[next(static_cast<std::uint32_t>(quantifiers.size()))];
        }
        return out;
    };
    const std::string alphabet = "AB1 -.(";
    std::size_t direct = 0;
    std::size_t matched = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string pattern = generate(0);
        std::string text;
        for (std::uint32_t j = 0, n = next(6); j < n; ++j) text += alphabet[next(7)];
        const bool expected = matchesWholeByRegcomp(pattern, text);
        matched += expected;
        if (const auto answer = matchesWholeDirect(pattern, text)) {
            ++direct;
            EXPECT_EQ(*answer, expected) << pattern << " / " << text;
        }
    }
    EXPECT_GT(direct, 2900u);
    EXPECT_GT(matched, 100u);
}

// Every pattern smartmontools installs, against real models: the same answers, and nearly all
// of them read without regcomp.
TEST(DrivePattern, ReadsTheInstalledDatabasesPatterns) {
    std::string text;
    for (const auto& path : DriveKnowledge::defaultDatabasePaths()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            text.assign(std::istreambuf_iterator<char>(in), {});
            break;
        }
    }
    if (text.empty()) GTEST_SKIP() << "smartmontools' drivedb.h is not installed";
    const auto db = DriveDatabase::parse(text);
    std::vector<std::string> patterns;
    for (const auto& e : db.entries) {
        patterns.push_back(e.model);
        if (!e.firmware.empty()) patterns.push_back(e.firmware);
    }
    const char* texts[] = {"FUJITSU MHY2250BH",
                           "MCCOE64GEMPP",
                           "INTEL SSDSA2CW120G3",
                           "SAMSUNG HD501LJ",
                           "ST4000DM000-1F2168",
                           "Samsung SSD 860 EVO 500GB",
                           "Crucial_CT500MX200SSD1",
                           "KINGSTON SA400S37240G",
                           "Hitachi HTS545050B9A300",
                           "0085000B",
                           "CC43",
                           "NO SUCH MODEL"};
    std::size_t unread = 0;
    std::size_t matched = 0;
    for (const auto& pattern : patterns) {
        for (const char* t : texts) {
            const bool expected = matchesWholeByRegcomp(pattern, t);
            matched += expected;
            const auto direct = matchesWholeDirect(pattern, t);
            if (!direct) {
                ++unread;
                continue;
            }
            EXPECT_EQ(*direct, expected) << pattern << " / " << t;
        }
    }
    EXPECT_GT(matched, 10u);
    EXPECT_LT(unread, patterns.size() * std::size(texts) / 100);
}

}  // namespace
}  // namespace quenwick
