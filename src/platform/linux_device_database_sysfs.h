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
// The same for a path already spelled out: building an fs::path splits it into its components,
// which for a sysfs device path costs more than the read.
std::optional<std::string> read(const char* path, std::size_t limit = 65536);
// The attribute with ASCII blanks and NULs trimmed at both ends.
std::optional<std::string> readTrimmed(const fs::path& path);
std::optional<std::string> readTrimmed(const char* path);
std::string trimmed(std::string_view text);
// The path with every link resolved; absent when it does not exist.
std::optional<fs::path> resolve(const fs::path& path);
bool exists(const fs::path& path);
bool exists(const char* path);
// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> list(const fs::path& dir);
// From the device's parent up to, not including, `stop` (the sysfs devices directory). Cut from
// the text: a disk asks its ancestors several questions, and each fs::path made for them was
// split into its components again.
std::vector<std::string> ancestors(std::string_view device, std::string_view stop);
// The last component of a path ("/sys/devices/pci0000:00" -> "pci0000:00").
std::string_view lastComponent(std::string_view path);
bool startsWith(std::string_view text, std::string_view prefix);

// A sysfs directory held open, its attributes read relative to it: the kernel then walks only the
// attribute's own name instead of the whole device path (a dozen directories and a link or two)
// again for every attribute. Reads as the functions above do when the directory cannot be opened.
class Dir {
  public:
    explicit Dir(const fs::path& path);
    explicit Dir(std::string path);
    // A directory below (or linked from) `parent`, opened relative to it.
    Dir(const Dir& parent, const char* relative);
    ~Dir();
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    fs::path path() const { return fs::path(path_); }
    const std::string& text() const { return path_; }
    std::optional<std::string> read(const char* relative) const;
    std::optional<std::string> readTrimmed(const char* relative) const;
    bool exists(const char* relative) const;
    std::optional<fs::path> resolve(const char* relative) const;

  private:
    std::string path_;
    int fd_ = -1;
};
// "0000:00:1f.2"
bool isPciAddress(const std::string& name);

}  // namespace quenwick::platform::sysfs
