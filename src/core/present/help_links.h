// Where the help pages and the user's backup tool are, worked out from explicit inputs so that
// tests can hand in their own directories and files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenwick::Help {

// Answers whether a regular file exists at the path.
using FileExists = std::function<bool(const std::filesystem::path&)>;
// The value of an environment variable; absent when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

FileExists realFiles();
Environment processEnvironment();

// The XDG data directories in lookup order: $XDG_DATA_HOME (else ~/.local/share), then
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share). Empty and relative entries are skipped.
std::vector<std::filesystem::path> dataDirs(const Environment& environment);

// Desktop-file ids of the backup tools we can hand the user to, most preferred first.
const std::vector<std::string>& backupToolIds();
// "desktop-entry:<id>" for the first backup tool with a desktop entry under <dir>/applications.
std::optional<std::string> backupToolURI(const std::vector<std::filesystem::path>& dataDirs,
                                         const FileExists& exists);

// Directories that may hold the help pages (each with en/ and ja/), best first: the installed
// copy beside the running binary's prefix, the build tree's copy, the source tree.
std::vector<std::filesystem::path> helpRoots(const std::filesystem::path& executable);

// "ja" only for exactly "ja"; every other code reads the English edition.
std::string edition(const std::string& language);

// The help page's address: on the product site when `siteHost` is set, else the first local
// copy that exists (the last root when none does) as a file:// URL.
std::string pageURL(const std::string& language, const std::string& siteHost,
                    const std::vector<std::filesystem::path>& roots, const FileExists& exists);

// A file:// URL for an absolute path, with bytes outside the unreserved set percent-encoded.
std::string fileURL(const std::filesystem::path& path);

}  // namespace quenwick::Help
