// Small helpers for reading sysfs attributes and links; shared by the Linux device database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::platform::sysfs {

namespace fs = std::filesystem;

// The file's text without its one trailing newline; absent when it cannot be read. Reads at
// most `limit` bytes: a sysfs attribute is one page, and a fixture must not make us swallow a
// huge file.
std::optional<std::string> read(const fs::path& path, std::size_t limit = 65536);
// The attribute with ASCII blanks and NULs trimmed at both ends.
std::optional<std::string> readTrimmed(const fs::path& path);
std::string trimmed(std::string_view text);
// The path with every link resolved; absent when it does not exist.
std::optional<fs::path> resolve(const fs::path& path);
bool exists(const fs::path& path);
// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> list(const fs::path& dir);
// From the device's parent up to, not including, `stop` (the sysfs devices directory).
std::vector<fs::path> ancestors(const fs::path& device, const fs::path& stop);
bool startsWith(std::string_view text, std::string_view prefix);

// A sysfs directory held open, its attributes read relative to it: the kernel then walks only the
// attribute's own name instead of the whole device path (a dozen directories and a link or two)
// again for every attribute. Reads as the functions above do when the directory cannot be opened.
class Dir {
  public:
    explicit Dir(fs::path path);
    ~Dir();
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    const fs::path& path() const { return path_; }
    std::optional<std::string> read(const char* relative) const;
    std::optional<std::string> readTrimmed(const char* relative) const;
    bool exists(const char* relative) const;
    std::optional<fs::path> resolve(const char* relative) const;

  private:
    fs::path path_;
    int fd_ = -1;
};
// "0000:00:1f.2"
bool isPciAddress(const std::string& name);

}  // namespace quenwick::platform::sysfs
