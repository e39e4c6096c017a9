/*
 * Classifies where the running executable lives and derives data, helper and module paths from it.
 * An executable in <prefix>/<bindir> counts as installed, with that prefix kept; one under the
 * build tree counts as the build tree; anything else is unknown, and every path query then returns
 * nothing. current() reads /proc/self/exe once and caches the result for the process.
 */
#include "core/base/install_layout.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/base/build_info.h"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelperName = "quenwick-smart-helper";

fs::path buildDir() {
    return fs::path(build::buildShareDir).parent_path().lexically_normal();
}

// <prefix> when `dir` is <prefix>/<bindir> for the relative bindir of this build.
std::optional<fs::path> prefixOfBinDir(fs::path dir) {
    const fs::path binDir = build::installBinDir;
    // An absolute or empty bindir leaves no prefix to strip off.
    if (binDir.empty() || binDir.is_absolute()) return std::nullopt;
    std::vector<fs::path> parts;
    for (const auto& part : binDir) {
        // Empty components, as a trailing slash yields, would never match a directory name.
        if (!part.empty()) parts.push_back(part);  // a trailing slash
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // Compared from the last component back: with bindir "bin", /opt/q/bin gives /opt/q, while
        // /opt/q/sbin gives no prefix.
        if (dir.filename() != *it) return std::nullopt;
        dir = dir.parent_path();
    }
    return dir;
}

bool isInside(const fs::path& dir, const fs::path& path) {
    const auto [mismatch, ignored] =
        std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    (void)ignored;
    // True when every component of `dir` begins `path`: /b/build is inside /b/build/src/app but
    // not inside /b/builder/app, as whole components are compared.
    return mismatch == dir.end();
}

}  // namespace

InstallLayout InstallLayout::of(const fs::path& executable) {
    const fs::path exe = executable.lexically_normal();
    // A relative path gives no usable location.
    if (!exe.is_absolute() || !exe.has_parent_path()) return InstallLayout(Kind::unknown, {});
    if (auto prefix = prefixOfBinDir(exe.parent_path())) {
        return InstallLayout(Kind::installed, std::move(prefix));
    }
    // The installed test runs first, so an executable that matches both counts as installed.
    if (build::hasBuildTree && isInside(buildDir(), exe)) return InstallLayout(Kind::buildTree, {});
    return InstallLayout(Kind::unknown, {});
}

const InstallLayout& InstallLayout::current() {
    static const InstallLayout layout = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // When the link cannot be read, the layout is unknown for the rest of the process.
        return ec ? InstallLayout(Kind::unknown, {}) : of(exe);
    }();
    return layout;
}

fs::path InstallLayout::underPrefix(const char* dir) const {
    const fs::path path = dir;
    // An absolute configured directory is used as it is. Otherwise prefix_ is dereferenced, and
    // only the installed branches call this, where of() always set it.
    return path.is_absolute() ? path : *prefix_ / path;
}

std::optional<fs::path> InstallLayout::localeDir() const {
    switch (kind_) {
        case Kind::installed:
            return underPrefix(build::installDataDir) / "locale";
        case Kind::buildTree:
            return fs::path(build::buildShareDir) / "locale";
        case Kind::unknown:
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> InstallLayout::helpDir() const {
    switch (kind_) {
        case Kind::installed:
            return underPrefix(build::installDataDir) / "quenwick" / "help";
        case Kind::buildTree:
            return fs::path(build::buildShareDir) / "quenwick" / "help";
        case Kind::unknown:
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> InstallLayout::helperPath() const {
    switch (kind_) {
        case Kind::installed:
            // Normalised, so a libexec directory given with ".." parts still yields a plain path.
            return (underPrefix(build::installLibexecDir) / "quenwick" / kHelperName)
                .lexically_normal();
        case Kind::buildTree:
            return buildDir() / "src" / "helper" / kHelperName;
        case Kind::unknown:
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> InstallLayout::module(const char* name, const char* inBuildTree) const {
    switch (kind_) {
        case Kind::installed:
            return underPrefix(build::installLibDir) / "quenwick" / name;
        case Kind::buildTree:
            // In the build tree the module path is whatever the build recorded, used as it stands.
            return fs::path(inBuildTree);
        case Kind::unknown:
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> InstallLayout::windowModule() const {
    return module(build::windowModuleName, build::buildWindowModule);
}

std::optional<fs::path> InstallLayout::watchModule() const {
    return module(build::watchModuleName, build::buildWatchModule);
}

std::optional<fs::path> InstallLayout::fetchModule() const {
    return module(build::fetchModuleName, build::buildFetchModule);
}

}  // namespace quenwick
