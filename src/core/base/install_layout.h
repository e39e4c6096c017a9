// Where the running program's files are: an installed prefix (<prefix>/bin/quenwick beside
// <prefix>/share, <prefix>/libexec and <prefix>/lib) or the build tree it was built in. The
// catalogs, the help pages, the privileged helper, the modules and the build number all
// follow this one answer, so an installation never picks up a stale build tree.
#pragma once

#include <filesystem>
#include <optional>

namespace quenwick {

class InstallLayout {
  public:
    enum class Kind {
        installed,  // the executable is <prefix>/<bindir>/NAME
        buildTree,  // the executable lies inside the build tree this program was built in
        unknown,    // anywhere else: none of the paths below exist for it
    };

    // The layout of the executable at `executable`: an absolute path with its symbolic links
    // resolved, as /proc/self/exe gives it.
    static InstallLayout of(const std::filesystem::path& executable);
    // The running program's (from /proc/self/exe), worked out once.
    static const InstallLayout& current();

    Kind kind() const { return kind_; }
    bool isInstalled() const { return kind_ == Kind::installed; }
    // The prefix of an installation; absent otherwise.
    const std::optional<std::filesystem::path>& prefix() const { return prefix_; }

    // Each is absent for an unknown layout.
    // Compiled catalogs: <share>/locale/<language>/LC_MESSAGES/quenwick.mo.
    std::optional<std::filesystem::path> localeDir() const;
    // Help pages: <share>/quenwick/help/{en,ja}/index.html.
    std::optional<std::filesystem::path> helpDir() const;
    // The privileged helper that pkexec runs.
    std::optional<std::filesystem::path> helperPath() const;
    // The window module the program loads when a window is wanted.
    std::optional<std::filesystem::path> windowModule() const;
    // The background watcher's module, loaded for --watch.
    std::optional<std::filesystem::path> watchModule() const;
    // The update query's module, loaded for the first query.
    std::optional<std::filesystem::path> fetchModule() const;

  private:
    InstallLayout(Kind kind, std::optional<std::filesystem::path> prefix)
        : kind_(kind), prefix_(std::move(prefix)) {}
    // <prefix>/<lib>/quenwick/<name> installed, `inBuildTree` in the build tree.
    std::optional<std::filesystem::path> module(const char* name, const char* inBuildTree) const;
    // <prefix>/<dir>, or `dir` itself when it is absolute.
    std::filesystem::path underPrefix(const char* dir) const;
    Kind kind_;
    std::optional<std::filesystem::path> prefix_;
};

}  // namespace quenwick
