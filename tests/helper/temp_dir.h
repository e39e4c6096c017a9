// A temporary directory removed with its contents at the end of a test.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quenwick::testing {

// Owns one directory made by mkdtemp under the system temporary directory; copying is deleted so
// that only one object ever removes it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenwick-helper-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place within pattern's buffer, so pattern holds the real
        // name afterwards; a failure throws before any object exists.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const std::string& content, bool executable = false) {
        const std::string p = path(name);
        {
            std::ofstream out(p, std::ios::binary);
            out << content;
        }
        if (executable) ::chmod(p.c_str(), 0755);
        return p;
    }

    // A missing file reads as an empty string.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  private:
    std::filesystem::path path_;
};

}  // namespace quenwick::testing
