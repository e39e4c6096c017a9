/*
 * Works out where the help pages and the user's backup tool are, using lookups passed in as
 * parameters. realFiles and processEnvironment wrap the real filesystem and environment, while
 * dataDirs, backupToolURI, helpRoots and pageURL take such lookups or paths as arguments. dataDirs
 * builds the XDG search path that backupToolURI probes for desktop entries. helpRoots lists
 * candidate help directories, which pageURL checks in order before turning the chosen one into a
 * URL with fileURL.
 */
#include "core/present/help_links.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/base/build_info.h"
#include "core/base/install_layout.h"

namespace quenwick::Help {

namespace fs = std::filesystem;

FileExists realFiles() {
    return [](const fs::path& path) {
        std::error_code ec;
        // The error_code overload keeps a permission or I/O failure from throwing; such a path
        // simply counts as absent.
        return fs::is_regular_file(path, ec);
    };
}

Environment processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        // getenv's pointer is copied into a std::string at once, so the answer does not depend on
        // that pointer staying valid.
        return std::string(value);
    };
}

std::vector<fs::path> dataDirs(const Environment& environment) {
    std::vector<fs::path> dirs;
    // The XDG base directory rules ignore relative paths: they would depend on the working
    // directory of whoever started us.
    auto add = [&dirs](const std::string& dir) {
        if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    };
    // An empty XDG_DATA_HOME counts as unset and falls back to HOME; when both are empty, no user
    // directory is added at all.
    const auto home = environment("XDG_DATA_HOME").value_or("");
    if (!home.empty()) {
        add(home);
    } else if (const auto userHome = environment("HOME").value_or(""); !userHome.empty()) {
        add(userHome + "/.local/share");
    }
    auto list = environment("XDG_DATA_DIRS").value_or("");
    // An empty XDG_DATA_DIRS counts as unset, just like a missing one.
    if (list.empty()) list = "/usr/local/share:/usr/share";
    std::string_view rest = list;
    // Every colon splits, so empty pieces reach add and are dropped there. For example,
    // "/opt/share:/usr/share" finds the colon at 10 and adds "/opt/share"; the rest, "/usr/share",
    // has no colon and is added whole before the break.
    while (true) {
        const auto colon = rest.find(':');
        // substr(0, npos) takes the whole remainder, so the last piece is added before the loop
        // breaks.
        add(std::string(rest.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

const std::vector<std::string>& backupToolIds() {
    // Déjà Dup is GNOME's backup tool. Kup is KDE's; since it became a System Settings module
    // it installs its launcher as kcm_kup.desktop (older builds had no launcher at all, and
    // their users get the help page instead).
    static const std::vector<std::string> ids = {"org.gnome.DejaDup", "kcm_kup"};
    return ids;
}

std::optional<std::string> backupToolURI(const std::vector<fs::path>& dataDirs,
                                         const FileExists& exists) {
    // Tool ids form the outer loop, so tool preference outranks directory order: the first id
    // found in any directory beats a later id found in the user's own directory.
    for (const auto& id : backupToolIds()) {
        for (const auto& dir : dataDirs) {
            if (exists(dir / "applications" / (id + ".desktop"))) return "desktop-entry:" + id;
        }
    }
    return std::nullopt;
}

std::vector<fs::path> helpRoots(const fs::path& executable) {
    std::vector<fs::path> roots;
    // The installed copy wins so that an installation never shows a stale build tree's pages.
    const InstallLayout layout = InstallLayout::of(executable);
    if (layout.isInstalled()) roots.push_back(*layout.helpDir());
    if (build::hasBuildTree) {
        roots.push_back(fs::path(build::buildShareDir) / "quenwick" / "help");
        roots.push_back(fs::path(build::sourceDir) / "data" / "help");
    }
    return roots;
}

std::string edition(const std::string& language) {
    return language == "ja" ? "ja" : "en";
}

std::string pageURL(const std::string& language, const std::string& siteHost,
                    const std::vector<fs::path>& roots, const FileExists& exists) {
    const bool japanese = edition(language) == "ja";
    // A non-empty site host always wins; roots and exists are then not consulted.
    if (!siteHost.empty()) {
        return "https://" + siteHost +
               (japanese ? "/quenwick/linux/help" : "/en/quenwick/linux/help");
    }
    // With no roots there is nothing to point at, and the caller gets an empty string.
    if (roots.empty()) return {};
    const fs::path page = fs::path(edition(language)) / "index.html";
    for (const auto& root : roots) {
        // lexically_normal folds "." and ".." segments away before the path is encoded.
        if (exists(root / page)) return fileURL((root / page).lexically_normal());
    }
    // When no candidate exists, the last root is still returned so that the user sees a page
    // address. With a build tree, that root is the source tree's copy.
    return fileURL((roots.back() / page).lexically_normal());
}

std::string fileURL(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Each byte of the native path is encoded on its own, so a two-byte UTF-8 character becomes
    // two %XX triplets. A space (0x20) becomes "%20": c >> 4 is 2 and c & 0x0F is 0.
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
    return url;
}

}  // namespace quenwick::Help
