/*
 * Turns the command line into report options and at most one error message. `parse` takes `report`
 * from `Report::requested`, then walks the arguments after the program path, recognising the
 * format options and the output file and ignoring everything else. The `fail` and `setFormat`
 * helpers share the loop's state: `fail` keeps only the first message, and `setFormat` records the
 * chosen format and the first report option seen. After the loop, a report option given without
 * `--report` replaces any earlier error with the one that says so.
 */
#include "core/output/report_options.h"

#include <string_view>

#include "core/output/report.h"
#include "core/text/l10n.h"

namespace quenwick::ReportOptionsParser {

namespace {

// Names are matched exactly and case-sensitively; `nullopt` lets the caller report the unknown
// name.
std::optional<ReportOptions::Format> formatNamed(std::string_view name) {
    if (name == "text") return ReportOptions::Format::text;
    if (name == "json") return ReportOptions::Format::json;
    if (name == "prometheus") return ReportOptions::Format::prometheus;
    return std::nullopt;
}

}  // namespace

ReportArguments parse(int argc, const char* const* argv) {
    ReportArguments result;
    result.report = Report::requested(argc, argv);
    // Without arguments there is no report, no option and no error.
    if (argv == nullptr) return result;
    std::optional<ReportOptions::Format> format;
    std::optional<std::string> firstReportOption;
    // Later problems do not overwrite the first, so the user sees the earliest one.
    auto fail = [&](std::string message) {
        if (!result.error) result.error = std::move(message);
    };
    // Repeating the same format, as in `--json --format=json`, is accepted; only two different
    // formats conflict. The option that caused the conflict is the one named in the message.
    auto setFormat = [&](ReportOptions::Format f, const std::string& option) {
        if (format && *format != f) fail(L10n::text("cli.error.formatConflict", {option}));
        format = f;
        if (!firstReportOption) firstReportOption = option;
    };
    // Starts at 1: the program path is never taken as an option here, although `requested` does
    // check it.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            setFormat(ReportOptions::Format::json, "--json");
        } else if (arg == "--prometheus") {
            setFormat(ReportOptions::Format::prometheus, "--prometheus");
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string_view name;
            if (arg == "--format") {
                // `--format` as the last argument has no name; `continue` skips the lookup of an
                // empty name.
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    fail(L10n::text("cli.error.formatMissing"));
                    continue;
                }
                // The next argument is consumed even if it looks like an option: in `--format
                // --json`, "--json" is read as an unknown format name.
                name = argv[++i];
            } else {
                // Nine characters is the length of "--format=", so "--format=json" gives "json"
                // and a bare "--format=" gives an empty, unknown name.
                name = arg.substr(9);
            }
            if (const auto f = formatNamed(name)) {
                setFormat(*f, "--format");
            } else {
                fail(L10n::text("cli.error.formatUnknown", {std::string(name)}));
            }
        } else if (arg == "--output" || arg.rfind("--output=", 0) == 0) {
            std::string_view file;
            if (arg == "--output") {
                // A following option is not taken for a file name: `--output --json` is a
                // forgotten file name far more often than a file called "--json".
                if (i + 1 < argc && argv[i + 1] != nullptr &&
                    std::string_view(argv[i + 1]).rfind("--", 0) != 0) {
                    file = argv[++i];
                }
            } else {
                // "--output=" is also nine characters long; "--output=" on its own leaves the name
                // empty.
                file = arg.substr(9);
            }
            // In `--output --json` the file name stays empty, so this reports it missing, and the
            // next iteration still reads `--json` as a format.
            if (file.empty()) {
                fail(L10n::text("cli.error.outputMissing"));
            } else if (result.options.output) {
                fail(L10n::text("cli.error.outputTwice"));
            } else {
                result.options.output = std::string(file);
            }
            // Recorded even when the file name failed, so misuse without `--report` still gets the
            // only-with-report message.
            if (!firstReportOption) firstReportOption = "--output";
        }
    }
    // With no format option the default text format stays.
    if (format) result.options.format = *format;
    // This overrides any earlier error: without `--report`, the user is told only that the option
    // needs it.
    if (!result.report && firstReportOption) {
        result.error = L10n::text("cli.error.onlyWithReport", {*firstReportOption});
    }
    return result;
}

}  // namespace quenwick::ReportOptionsParser
