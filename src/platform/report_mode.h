// `quenwick --report`: scan, compare with the history without writing it, print, exit.
// Runs before and without any Qt object, so it works over SSH with no display.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/output/report_options.h"

namespace quenwick::platform {

// Returns the process exit status: 0; 2 when `--output` cannot be written (the message is on
// standard error and the file is left as it was); 1 when standard output fails for another
// reason than a reader that has gone away.
int runReportMode(const ReportOptions& options = {});

// Why the report could not be written to `path` at all (a missing or unwritable directory),
// checked before the disks are scanned so that a mistyped path fails at once.
std::optional<std::string> outputProblem(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically, readable as any new file is under the umask (the
// node exporter reads the metrics file as its own user). Returns a message on failure.
std::optional<std::string> writeOutputFile(const std::filesystem::path& path,
                                           const std::string& bytes);

}  // namespace quenwick::platform
