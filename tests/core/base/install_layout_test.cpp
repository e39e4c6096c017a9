/*
 * Checks how InstallLayout classifies an executable path: installed under a prefix, inside this
 * build tree, or unknown. It also checks which resource paths each kind yields. Expected values
 * are built from the same build_info constants, so the tests hold for whatever install directories
 * the build was configured with. An unknown layout answers nullopt for every resource path.
 */
#include "core/base/install_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/build_info.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using Kind = InstallLayout::Kind;

// The build tree root, taken as the parent of the build's share directory.
const fs::path kBuild = fs::path(build::buildShareDir).parent_path();
const fs::path kBin = build::installBinDir;

// <prefix>/<dir> as the build's install directories name it.
fs::path under(const fs::path& prefix, const char* dir) {
    // A configured install directory may be absolute, and then the prefix is not prepended:
    // under("/opt/qw", "/usr/share") is "/usr/share", while under("/opt/qw", "share") is
    // "/opt/qw/share".
    return fs::path(dir).is_absolute() ? fs::path(dir) : prefix / dir;
}

TEST(InstallLayout, KindAndPrefixOfAnExecutable) {
    struct Case {
        fs::path executable;
        Kind kind;
        std::optional<fs::path> prefix;
    };
    // The "/opt/qw/./" case expects the "." component to be dropped from the reported prefix. A
    // bare name or an empty path has no directory to match and is unknown.
    const Case cases[] = {
        {"/usr" / kBin / "quenwick", Kind::installed, "/usr"},
        {"/opt/qw" / kBin / "quenwick", Kind::installed, "/opt/qw"},
        {"/opt/qw/./" / kBin / "quenwick", Kind::installed, "/opt/qw"},
        {kBuild / "src/app/quenwick", Kind::buildTree, std::nullopt},
        {kBuild / "tests/core_tests", Kind::buildTree, std::nullopt},
        // Beside the build tree, in a directory whose name only starts like it: unknown.
        {fs::path(kBuild.string() + "-other") / "src/app/quenwick", Kind::unknown, std::nullopt},
        {"/home/someone/quenwick", Kind::unknown, std::nullopt},
        {"quenwick", Kind::unknown, std::nullopt},
        {"", Kind::unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto layout = InstallLayout::of(c.executable);
        EXPECT_EQ(layout.kind(), c.kind) << c.executable;
        EXPECT_EQ(layout.prefix(), c.prefix) << c.executable;
        EXPECT_EQ(layout.isInstalled(), c.kind == Kind::installed) << c.executable;
    }
}

TEST(InstallLayout, EveryPathInsideTheOneLayout) {
    const fs::path prefix = "/opt/qw";
    const auto installed = InstallLayout::of(prefix / kBin / "quenwick");
    EXPECT_EQ(installed.localeDir(), under(prefix, build::installDataDir) / "locale");
    EXPECT_EQ(installed.helpDir(), under(prefix, build::installDataDir) / "quenwick/help");
    // Only the helper path is expected in lexically normalised form.
    EXPECT_EQ(installed.helperPath(),
              (under(prefix, build::installLibexecDir) / "quenwick/quenwick-smart-helper")
                  .lexically_normal());
    EXPECT_EQ(installed.windowModule(),
              under(prefix, build::installLibDir) / "quenwick" / build::windowModuleName);
    EXPECT_EQ(installed.watchModule(),
              under(prefix, build::installLibDir) / "quenwick" / build::watchModuleName);
    EXPECT_EQ(installed.fetchModule(),
              under(prefix, build::installLibDir) / "quenwick" / build::fetchModuleName);

    // In the build tree, locale and help come from fixed places under the build root and modules
    // from paths the build records, not from the install directories.
    const auto tree = InstallLayout::of(kBuild / "src/app/quenwick");
    EXPECT_EQ(tree.localeDir(), kBuild / "share/locale");
    EXPECT_EQ(tree.helpDir(), kBuild / "share/quenwick/help");
    EXPECT_EQ(tree.helperPath(), kBuild / "src/helper/quenwick-smart-helper");
    EXPECT_EQ(tree.windowModule(), fs::path(build::buildWindowModule));
    EXPECT_EQ(tree.watchModule(), fs::path(build::buildWatchModule));
    EXPECT_EQ(tree.fetchModule(), fs::path(build::buildFetchModule));

    const auto elsewhere = InstallLayout::of("/home/someone/quenwick");
    EXPECT_EQ(elsewhere.localeDir(), std::nullopt);
    EXPECT_EQ(elsewhere.helpDir(), std::nullopt);
    EXPECT_EQ(elsewhere.helperPath(), std::nullopt);
    EXPECT_EQ(elsewhere.windowModule(), std::nullopt);
    EXPECT_EQ(elsewhere.watchModule(), std::nullopt);
    EXPECT_EQ(elsewhere.fetchModule(), std::nullopt);
}

TEST(InstallLayout, TheRunningTestIsInItsBuildTree) {
    // current() classifies this test binary itself, which runs from the build tree.
    EXPECT_EQ(InstallLayout::current().kind(), Kind::buildTree);
    EXPECT_EQ(InstallLayout::current().localeDir(), kBuild / "share/locale");
}

}  // namespace
}  // namespace quenwick
