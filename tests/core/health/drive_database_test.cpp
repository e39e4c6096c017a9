// The drive database parser over an excerpt written in drivedb.h's syntax for this test (regex
// model and firmware patterns, several presets, both kinds of comment, string concatenation,
// and entries it must skip), and over the system's own file when smartmontools is installed.
#include <gtest/gtest.h>
#include <regex.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/health/drive_database.h"
#include "core/health/drive_knowledge.h"

namespace quenwick {
namespace {

using DriveDatabase::Preset;

constexpr std::string_view excerpt = R"(/*
 * A comment block like the file's own header. { "not", "an", "entry", "", "" }
 */
/*
const drive_settings builtin_knowndrives[] = {
 */
  { "VERSION: 7.3 test",
    "-", "-",
    "Version information",
    ""
  },
  { "DEFAULT",
    "-", "-",
    "Default settings",
    "-v 1,raw48,Raw_Read_Error_Rate "
    "-v 9,raw24(raw8),Power_On_Hours "
  },
  { "Example Minutes family", // a trailing comment
    "EXAMPLE (A|B)X[0-9]{3}",
    "",
    "",
    "-v 9,minutes "
    "-v 194,10xCelsius -F samsung"
  },
  { "", // firmware-specific, listed before the general one
    "EXAMPLE CX100",
    "FW1\\.0[0-2]",
    "May need \"-F\" work-around.",
    "-v 197,raw16(raw16),Current_Pending_Sector -v 198,hex48,Offline_Uncorrectable,HDD"
  },
  { "Example CX general",
    "EXAMPLE CX100",
    "", "",
    "-v 9,seconds"
  },
  { "USB: Some bridge; ",
    "0x1234:0x5678",
    "",
    "",
    "-d sat"
  },
  { "$Ignored entry",
    "EXAMPLE IGNORED", "", "", "-v 9,minutes"
  },
  { "Broken presets",
    "EXAMPLE BROKEN", "", "", "-v 300,minutes"
  },
  { "Missing a field",
    "EXAMPLE SHORT", "", ""
  },
  { "After the broken ones",
    "EXAMPLE LAST", "", "", "-v 5,raw48,Retired_Block_Count,SSD"
  }
/*
};
 */
)";

TEST(DriveDatabase, ParsesTheExcerptAndCountsWhatItSkips) {
    const auto db = DriveDatabase::parse(excerpt);
    ASSERT_EQ(db.entries.size(), 4u);
    EXPECT_EQ(db.skipped, 2u);  // the preset id 300 and the entry with four fields
    EXPECT_FALSE(db.truncated);

    EXPECT_EQ(db.entries[0].family, "Example Minutes family");
    EXPECT_EQ(db.entries[0].model, "EXAMPLE (A|B)X[0-9]{3}");
    EXPECT_EQ(db.entries[0].presets,
              (std::vector<Preset>{{9, "minutes", ""}, {194, "10xCelsius", ""}}));
    EXPECT_EQ(db.entries[1].firmware, "FW1\\.0[0-2]");
    EXPECT_EQ(db.entries[1].presets,
              (std::vector<Preset>{{197, "raw16(raw16)", "Current_Pending_Sector"},
                                   {198, "hex48", "Offline_Uncorrectable"}}));
    EXPECT_EQ(db.entries[3].model, "EXAMPLE LAST");
}

TEST(DriveDatabase, FindsTheFirstEntryMatchingTheWholeModelAndFirmware) {
    const auto db = DriveDatabase::parse(excerpt);
    struct Case {
        const char* model;
        const char* firmware;
        std::optional<std::uint8_t> firstPreset;
    };
    const Case cases[] = {
        {"EXAMPLE AX123", "anything", 9},
        {"EXAMPLE AX1234", "", std::nullopt},  // the pattern must match the whole model
        {"XEXAMPLE AX123", "", std::nullopt},
        {"EXAMPLE CX100", "FW1.01", 197},       // the firmware entry comes first
        {"EXAMPLE CX100", "FW1.09", 9},         // else the general one
        {"EXAMPLE IGNORED", "", std::nullopt},  // a dollar sign hides the entry
        {"0x1234:0x5678", "", std::nullopt},    // USB bridges are not drives
        {"-", "-", std::nullopt},               // nor are the version and default lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const auto presets = DriveDatabase::presetsFor(db, c.model, c.firmware);
        // Searched straight over the text, the same entry answers.
        EXPECT_EQ(DriveDatabase::presetsInText(excerpt, c.model, c.firmware), presets);
        ASSERT_EQ(presets.has_value(), c.firstPreset.has_value());
        if (presets) {
            EXPECT_EQ(presets->front().id, *c.firstPreset);
        }
    }
}

// The first entry whose patterns match, found by compiling every pattern: what presetsFor must
// answer, however it passes entries over.
std::optional<std::vector<Preset>> slowPresetsFor(const DriveDatabase::Database& db,
                                                  const std::string& model,
                                                  const std::string& firmware) {
    auto matches = [](const std::string& pattern, const std::string& text) {
        regex_t re;
        if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
            return false;
        const bool match = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
        regfree(&re);
        return match;
    };
    for (const auto& e : db.entries)
        if (matches(e.model, model) && (e.firmware.empty() || matches(e.firmware, firmware)))
            return e.presets;
    return std::nullopt;
}

TEST(DriveDatabase, MatchesAsTheRegularExpressionAloneWould) {
    struct Case {
        const char* pattern;
        const char* model;
        bool matches;
    };
    const Case cases[] = {
        {"EXAMPLE AX1|OTHER", "OTHER", true},  // an alternative at the top level
        {"EXAMPLEQ?Z", "EXAMPLEZ", true},      // a quantifier after the last literal
        {"EXAMPLEQ*Z", "EXAMPLEZ", true},
        {"EXAMPLEQ{0,1}Z", "EXAMPLEZ", true},
        {"EXAMPL[|]E|X", "X", true},  // a bar inside brackets, then one outside
        {"EX[]|]AMPLE|X", "X", true},
        {"EX[(]AMPLE|X", "X", true},
        {"EXAMPLE (A|B)", "EXAMPLE B", true},
        {"EXAMPLE (A|B)", "EXAMPLE C", false},
        {"EXAMPLE\\.1|X", "X", true},  // an escape
        {"EX\\(AMPLE|X", "X", true},   // an escaped parenthesis, then an alternative
        {"EX\\(AMPLE|X", "EX(AMPLE", true},
        {"AB|CD", "CX", false},  // no alternative's literal start fits
        {"A)|B", "xB)", true},   // unpaired: "^(A)|B)$" as regcomp reads it
        {"[\\]|X", "\\", true},  // a backslash in brackets is plain
        {"EXAMPLE", "EXAMPL", false},
        {".*SUBSTRING.*", "A SUBSTRING B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string entry =
            std::string(R"({ "", ")") + c.pattern + R"(", "", "", "-v 9,minutes" })";
        std::string escaped;
        for (const char ch : entry) {
            if (ch == '\\') escaped += '\\';
            escaped += ch;
        }
        const auto db = DriveDatabase::parse(escaped);
        ASSERT_EQ(db.entries.size(), 1u);
        EXPECT_EQ(DriveDatabase::presetsFor(db, c.model, "").has_value(), c.matches);
        EXPECT_EQ(DriveDatabase::presetsInText(escaped, c.model, "").has_value(), c.matches);
        EXPECT_EQ(slowPresetsFor(db, c.model, "").has_value(), c.matches);
    }
}

// Whatever is cut or spoiled, the parser ends and takes only whole entries.
TEST(DriveDatabase, SurvivesEveryTruncationAndSpoiltByte) {
    const std::string text(excerpt);
    for (std::size_t n = 0; n <= text.size(); ++n) {
        const auto db = DriveDatabase::parse(std::string_view(text).substr(0, n));
        EXPECT_LE(db.entries.size(), 4u);
    }
    const char spoilers[] = {'"', '{', '}', '\\', ',', '\n', '/', '*', '\0'};
    std::size_t changed = 0;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        for (const char c : spoilers) {
            std::string spoilt = text;
            spoilt[i] = c;
            const auto db = DriveDatabase::parse(spoilt);
            EXPECT_LE(db.entries.size(), 5u);
            changed += db.entries.size() != 4u || db.skipped != 2u;
        }
    }
    EXPECT_GT(changed, 0u);
}

TEST(DriveDatabase, RefusesWhatIsNotItsSyntax) {
    struct Case {
        const char* text;
        std::size_t entries, skipped;
    };
    const Case cases[] = {
        {R"({ "F", "M", "", "", "-v 9,minutes" })", 1, 0},
        {R"({ "F", "M", "", "", "-v 9,minutes", })", 1, 0},        // trailing comma
        {R"({ "F", "M", "", "", "-v 9,min utes" })", 0, 1},        // a stray word
        {R"({ "F", "M", "", "", "-v 9" })", 0, 1},                 // no format
        {R"({ "F", "M", "", "", "-v 0,raw48" })", 0, 1},           // id 0
        {R"({ "F", "M", "", "", "-v 9,raw48,Name,XYZ" })", 0, 1},  // not HDD or SSD
        {R"({ "F", "M", "", "", "-q 9,raw48" })", 0, 1},           // an unknown option
        {R"({ "F", "M", "", "", "-v 9,min;utes" })", 0, 1},        // not a format
        {R"({ "F", "M\q", "", "", "" })", 0, 1},                   // an unknown escape
        {R"({ "F", "", "", "", "" })", 0, 1},                      // no model
        {"{ \"F\", \"M\n\", \"\", \"\", \"\" }", 0, 1},            // a line break in a string
        {R"({ F, "M", "", "", "" })", 0, 1},                       // not a string
        {R"(int x = 1; { "F", "M", "", "", "" })", 0, 1},          // code on the entry's line
        {"int x = 1;\n{ \"F\", \"M\", \"\", \"\", \"\" }", 1, 1},  // code, then an entry
        {R"({ "F", "M", "", "", "" } /* unterminated)", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto db = DriveDatabase::parse(c.text);
        EXPECT_EQ(db.entries.size(), c.entries);
        EXPECT_EQ(db.skipped, c.skipped);
    }
}

TEST(DriveDatabase, StopsAtItsBounds) {
    std::string many;
    for (std::size_t i = 0; i < DriveDatabase::maxEntries + 5; ++i)
        many += "{ \"\", \"M\", \"\", \"\", \"\" },\n";
    const auto db = DriveDatabase::parse(many);
    EXPECT_EQ(db.entries.size(), DriveDatabase::maxEntries);
    EXPECT_TRUE(db.truncated);
    // The text search stops at the same entry: one past the bound is never reached.
    const std::string past = many + "{ \"\", \"PAST\", \"\", \"\", \"-v 9,minutes\" },\n";
    EXPECT_FALSE(DriveDatabase::presetsInText(past, "PAST", "").has_value());
    EXPECT_TRUE(
        DriveDatabase::presetsInText("{ \"\", \"PAST\", \"\", \"\", \"-v 9,minutes\" }", "PAST", "")
            .has_value());

    const std::string longField = "{ \"\", \"" +
                                  std::string(DriveDatabase::maxFieldBytes + 1, 'M') +
                                  "\", \"\", \"\", \"\" }";
    const auto tooLong = DriveDatabase::parse(longField);
    EXPECT_EQ(tooLong.entries.size(), 0u);
    EXPECT_EQ(tooLong.skipped, 1u);
}

// The file smartmontools installs: every entry parses or is counted as skipped, and the drives
// whose presets our table repeats say the same there.
TEST(DriveDatabase, ReadsTheInstalledDatabase) {
    std::string path;
    for (const auto& p : DriveKnowledge::defaultDatabasePaths())
        if (std::filesystem::exists(p)) {
            path = p;
            break;
        }
    if (path.empty()) GTEST_SKIP() << "smartmontools' drivedb.h is not installed";
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto db = DriveDatabase::parse(text);
    // Every "{" that opens an entry line is either taken, left out on purpose, or counted.
    std::size_t opened = 0;
    for (std::size_t at = text.find("\n  { "); at != std::string::npos;
         at = text.find("\n  { ", at + 1))
        ++opened;
    EXPECT_GT(db.entries.size(), 500u);
    EXPECT_EQ(db.skipped, 0u);
    EXPECT_LE(db.entries.size() + db.skipped, opened);
    EXPECT_FALSE(db.truncated);

    using DriveKnowledge::PowerOnUnit;
    struct Case {
        const char* model;
        const char* firmware;
        PowerOnUnit unit;
    };
    // Real models, known to the database or not: the quick search finds what compiling every
    // pattern finds.
    for (const char* model :
         {"FUJITSU MHY2250BH", "MCCOE64GEMPP", "INTEL SSDSA2CW120G3", "SAMSUNG HD501LJ",
          "ST320410A", "WDC WD5000AAKS-00TMA0", "WDC WD2500JB-00REA0", "Samsung SSD 860 EVO 500GB",
          "ST4000DM000-1F2168", "Crucial_CT500MX200SSD1", "KINGSTON SA400S37240G",
          "QEMU HARDDISK"}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(DriveDatabase::presetsFor(db, model, "1"), slowPresetsFor(db, model, "1"));
        EXPECT_EQ(DriveDatabase::presetsInText(text, model, "1"), slowPresetsFor(db, model, "1"));
    }
    const Case cases[] = {
        {"Maxtor 96147H8", "BAC51KJ0", PowerOnUnit::minutes},
        {"TOSHIBA MK1651GSY", "LD001D", PowerOnUnit::minutes},
        {"SAMSUNG SV0412H", "SK100-01", PowerOnUnit::halfMinutes},
        {"FUJITSU MHR2040AT", "40BA", PowerOnUnit::seconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const auto presets = DriveDatabase::presetsFor(db, c.model, c.firmware);
        EXPECT_EQ(presets, slowPresetsFor(db, c.model, c.firmware));
        EXPECT_EQ(DriveDatabase::presetsInText(text, c.model, c.firmware), presets);
        ASSERT_TRUE(presets.has_value());
        EXPECT_EQ(DriveKnowledge::fromPresets(*presets).powerOn, c.unit);
        EXPECT_EQ(DriveKnowledge::fromTable(c.model, c.firmware).powerOn, c.unit);
    }
}

}  // namespace
}  // namespace quenwick
