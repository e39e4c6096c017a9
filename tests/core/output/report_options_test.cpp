/*
 * Checks the command-line parser for the report mode against a table of argument lists. Each case
 * gives the arguments, with the program name first, and then either the expected report flag,
 * format and output file, or a fragment that the error message must contain. Error cases still
 * compare the report flag before stopping, so a refusal never hides whether --report was seen.
 */
#include "core/output/report_options.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quenwick {
namespace {

using Format = ReportOptions::Format;

// One row of the table. Format and output are only compared when error is null, so error rows
// carry Format::text and no output as filler.
struct OptionsCase {
    std::vector<const char*> args;
    bool report;
    Format format;
    std::optional<std::string> output;
    // A piece of the expected message; null when the arguments are fine.
    const char* error;
};

// Googletest calls this to show a parameter in failure messages. Printing only the arguments keeps
// each failing case recognisable by what was typed.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    for (const char* arg : c.args) *os << "\"" << arg << "\" ";
}

class ReportOptionsTest : public ::testing::TestWithParam<OptionsCase> {};
TEST_P(ReportOptionsTest, ParsesFormatOutputAndRefusesWhatDoesNotFit) {
    const auto& c = GetParam();
    // The vector's data is passed as argv and its size as argc, so args must start with the
    // program name, as a real argv does.
    const auto parsed = ReportOptionsParser::parse(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(parsed.report, c.report);
    if (c.error) {
        ASSERT_TRUE(parsed.error.has_value());
        // A substring match, so the wording around the fragment may change without breaking the
        // test.
        EXPECT_NE(parsed.error->find(c.error), std::string::npos) << *parsed.error;
        return;
    }
    EXPECT_FALSE(parsed.error.has_value()) << *parsed.error;
    EXPECT_EQ(parsed.options.format, c.format);
    EXPECT_EQ(parsed.options.output, c.output);
}
// The table covers agreeing repeated formats (--json with --format=json) being accepted, and
// format or output flags without --report being refused. It also covers conflicting formats, a
// missing or empty file name (including one swallowed by the next flag) and --output given twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportOptionsTest,
    ::testing::Values(
        OptionsCase{{"quenwick"}, false, Format::text, std::nullopt, nullptr},
        OptionsCase{{"quenwick", "--report"}, true, Format::text, std::nullopt, nullptr},
        OptionsCase{{"quenwick", "--report", "--json"}, true, Format::json, std::nullopt, nullptr},
        OptionsCase{{"quenwick", "--prometheus", "--report"},
                    true,
                    Format::prometheus,
                    std::nullopt,
                    nullptr},
        OptionsCase{
            {"quenwick", "--report", "--format=json"}, true, Format::json, std::nullopt, nullptr},
        OptionsCase{{"quenwick", "--report", "--format", "prometheus", "--output", "m.prom"},
                    true,
                    Format::prometheus,
                    "m.prom",
                    nullptr},
        OptionsCase{{"quenwick", "--report", "--output=/tmp/r.json", "--json"},
                    true,
                    Format::json,
                    "/tmp/r.json",
                    nullptr},
        OptionsCase{{"quenwick", "--report", "--json", "--format=json"},
                    true,
                    Format::json,
                    std::nullopt,
                    nullptr},
        // Arguments the report does not know stay ignored, as they always were.
        OptionsCase{{"quenwick", "-v", "--report", "x"}, true, Format::text, std::nullopt, nullptr},
        OptionsCase{{"quenwick", "--json"}, false, Format::text, std::nullopt, "--report"},
        OptionsCase{{"quenwick", "--output", "x"}, false, Format::text, std::nullopt, "--report"},
        OptionsCase{{"quenwick", "--report", "--format=xml"},
                    true,
                    Format::text,
                    std::nullopt,
                    "unknown output format \"xml\""},
        OptionsCase{{"quenwick", "--report", "--format"},
                    true,
                    Format::text,
                    std::nullopt,
                    "--format needs"},
        OptionsCase{{"quenwick", "--report", "--json", "--prometheus"},
                    true,
                    Format::text,
                    std::nullopt,
                    "one output format"},
        OptionsCase{{"quenwick", "--report", "--output"},
                    true,
                    Format::text,
                    std::nullopt,
                    "--output needs a file name"},
        OptionsCase{{"quenwick", "--report", "--output=", "--json"},
                    true,
                    Format::text,
                    std::nullopt,
                    "--output needs a file name"},
        OptionsCase{{"quenwick", "--report", "--output", "--json"},
                    true,
                    Format::text,
                    std::nullopt,
                    "--output needs a file name"},
        OptionsCase{{"quenwick", "--report", "--output", "a", "--output", "b"},
                    true,
                    Format::text,
                    std::nullopt,
                    "more than once"}));

}  // namespace
}  // namespace quenwick
