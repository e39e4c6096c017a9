// The report mode's command line: which output, and where it goes.
#pragma once

#include <optional>
#include <string>

namespace quenwick {

struct ReportOptions {
    enum class Format { text, json, prometheus };

    Format format = Format::text;
    // Replaced atomically when given; standard output otherwise.
    std::optional<std::string> output;
    bool operator==(const ReportOptions&) const = default;
};

// What the command line asks for. `error` holds a message for the user when the arguments do not
// make sense together; the program then writes nothing and exits with status 2.
struct ReportArguments {
    bool report = false;
    ReportOptions options;
    std::optional<std::string> error;
};

namespace ReportOptionsParser {
// `--report` counts anywhere, the program path included, and other arguments are left to the
// window. `--json`, `--prometheus`, `--format=NAME` (or `--format NAME`) and `--output FILE`
// (or `--output=FILE`) belong to the report and are refused without it.
ReportArguments parse(int argc, const char* const* argv);
}  // namespace ReportOptionsParser

}  // namespace quenwick
