// The Japanese texts against the glossary in po/glossary.tsv: one word per idea everywhere the
// user reads Japanese (catalog, help page, polkit action, desktop entry, metainfo), and a space
// between Latin letters or digits and Japanese script.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "japanese_script.h"
#include "po_reader.h"

namespace quenwick {
namespace {

struct Term {
    std::string name, english, japanese;
    std::vector<std::string> replaced;
};

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);) parts.push_back(part);
    if (!text.empty() && text.back() == by) parts.emplace_back();
    return parts;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<Term> glossary() {
    std::vector<Term> terms;
    std::stringstream in(readFile(std::string(QUENWICK_SOURCE_DIR) + "/po/glossary.tsv"));
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {  // the column names
            header = false;
            continue;
        }
        const auto columns = split(line, '\t');
        EXPECT_EQ(columns.size(), 5u) << line;
        if (columns.size() != 5) continue;
        Term term{columns[0], columns[1], columns[2], {}};
        for (const auto& word : split(columns[3], ',')) {
            if (!word.empty()) term.replaced.push_back(word);
        }
        terms.push_back(term);
    }
    return terms;
}

struct Source {
    std::string name;
    std::string text;
};

// Every place the user reads Japanese, as plain text.
std::vector<Source> japaneseSources() {
    const std::string root = QUENWICK_SOURCE_DIR;
    std::vector<Source> sources;
    for (const auto& [key, text] : testing::readPo(testing::poPath("ja"))) {
        sources.push_back({"ja.po " + key, text});
    }
    // The help page without its markup: "<code>sudo</code> なし" reads "sudo なし".
    sources.push_back({"help/ja", std::regex_replace(readFile(root + "/data/help/ja/index.html"),
                                                     std::regex("<[^>]*>"), "")});
    for (const char* file :
         {"/data/org.quenwick.Quenwick.policy.in", "/data/org.quenwick.Quenwick.metainfo.xml.in",
          "/data/org.quenwick.Quenwick.desktop", "/data/org.quenwick.Quenwick.Watcher.desktop"}) {
        for (const auto& line : split(readFile(root + file), '\n')) {
            // Search keywords list what people type, and people do type ドライブ.
            if (line.rfind("Keywords[", 0) == 0) continue;
            sources.push_back({std::string(file) + ": " + line,
                               std::regex_replace(line, std::regex("<[^>]*>"), "")});
        }
    }
    return sources;
}

// Where `word` occurs in `text` other than inside an occurrence of `preferred` (so that
// コンピュータ inside コンピューター does not count).
bool containsOutside(const std::string& text, const std::string& word,
                     const std::string& preferred) {
    std::vector<std::pair<std::size_t, std::size_t>> allowed;
    for (auto at = text.find(preferred); at != std::string::npos;
         at = text.find(preferred, at + 1)) {
        allowed.emplace_back(at, at + preferred.size());
    }
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool inside = false;
        for (const auto& [from, to] : allowed) inside |= at >= from && at + word.size() <= to;
        if (!inside) return true;
    }
    return false;
}

TEST(Glossary, NoReplacedWordRemainsInAnyJapaneseText) {
    const auto terms = glossary();
    ASSERT_FALSE(terms.empty());
    const auto sources = japaneseSources();
    for (const auto& term : terms) {
        for (const auto& word : term.replaced) {
            for (const auto& source : sources) {
                EXPECT_FALSE(containsOutside(source.text, word, term.japanese))
                    << term.name << ": " << word << " in " << source.name << ": " << source.text;
            }
        }
    }
}

// The ideas that were once named two ways each, and the one word for each that the glossary
// must keep: Quenwick's own history is not the disk's health log, and the watcher is not the
// disk's own monitoring of its values.
TEST(Glossary, KeepsOneWordForEachIdeaThatHadTwo) {
    const std::map<std::string, std::string> expected = {{"health log", "健康状態の記録"},
                                                         {"history", "履歴"},
                                                         {"self-assessment", "自己診断"},
                                                         {"self-test", "セルフテスト"},
                                                         {"watch", "見守り"},
                                                         {"bad sector", "不良セクター"},
                                                         {"threshold", "しきい値"},
                                                         {"standby", "スタンバイ"},
                                                         {"what was found", "検出結果"}};
    std::map<std::string, Term> byName;
    for (const auto& term : glossary()) byName.emplace(term.name, term);
    for (const auto& [name, japanese] : expected) {
        const auto it = byName.find(name);
        ASSERT_NE(it, byName.end()) << name << " is missing from the glossary";
        EXPECT_EQ(it->second.japanese, japanese) << name;
    }
    // No idea's word may be another idea's replaced word, or the check would fight itself.
    for (const auto& [name, term] : byName) {
        for (const auto& [other, otherTerm] : byName) {
            for (const auto& word : otherTerm.replaced) {
                EXPECT_FALSE(containsOutside(term.japanese, word, otherTerm.japanese))
                    << name << " (" << term.japanese << ") uses " << other << "'s replaced word "
                    << word;
            }
        }
    }
}

TEST(Glossary, EveryTermIsInUse) {
    const auto sources = japaneseSources();
    for (const auto& term : glossary()) {
        bool used = false;
        for (const auto& source : sources)
            used |= source.text.find(term.japanese) != std::string::npos;
        EXPECT_TRUE(used) << term.name << " (" << term.japanese << ") appears nowhere";
    }
}

using testing::decode;
using testing::isJapaneseScript;
using testing::isLatinOrDigit;

TEST(Glossary, LatinTextAndJapaneseAreSpaced) {
    const struct {
        std::string text;
        bool spaced;
    } checks[] = {{"内蔵 SSD", true}, {"内蔵SSD", false}, {"USB接続", false},
                  {"日1日", false},   {"37 件", true},    {"100%）", true}};
    const auto isSpaced = [](const std::string& text) {
        const auto chars = decode(text);
        for (std::size_t i = 1; i < chars.size(); ++i) {
            const char32_t a = chars[i - 1], b = chars[i];
            if ((isLatinOrDigit(a) && isJapaneseScript(b)) ||
                (isJapaneseScript(a) && isLatinOrDigit(b))) {
                return false;
            }
        }
        return true;
    };
    for (const auto& check : checks) EXPECT_EQ(isSpaced(check.text), check.spaced) << check.text;
    for (const auto& source : japaneseSources()) {
        EXPECT_TRUE(isSpaced(source.text)) << source.name << ": " << source.text;
    }
}

}  // namespace
}  // namespace quenwick
