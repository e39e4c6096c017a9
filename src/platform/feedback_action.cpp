/*
 * Fills the feedback mail's environment: version, build number, OS, machine model and one line per
 * disk in the current locale. It then hands the finished mailto link either to a file or to the
 * URL opener. The single-argument openMailApp reads the development variable and the real opener,
 * then defers to the overload that takes them as parameters.
 */
#include "platform/feedback_action.h"

#include <unistd.h>

#include <system_error>

#include "core/base/build_info.h"
#include "core/base/dev_hooks.h"
#include "core/base/file_io.h"
#include "core/base/install_layout.h"
#include "core/text/l10n.h"
#include "core/update/app_version.h"
#include "platform/system_facts.h"
#include "platform/url_opener.h"

namespace quenwick::FeedbackAction {

namespace fs = std::filesystem;

namespace {

constexpr const char* executableName = "quenwick";

}  // namespace

std::string modelIdentifier() {
    return platform::machineModel();
}

// Three checks in turn: the executable's name, an installed layout, and the directory above the
// help directory existing. Any one that fails gives the empty string.
std::string buildDetail(const fs::path& executable, std::string_view buildNumber) {
    // A build tree is not a release: its build number would describe a build nobody shipped.
    if (executable.filename() != executableName) return {};
    const InstallLayout layout = InstallLayout::of(executable);
    if (!layout.isInstalled()) return {};
    std::error_code ec;
    if (!fs::is_directory(layout.helpDir()->parent_path(), ec)) return {};
    return std::string(buildNumber);
}

FeedbackReport::Environment environment(const std::vector<DiskInfo>& disks) {
    FeedbackReport::Environment env;
    // Shows "?" when the version cannot be determined.
    env.appVersion = AppVersion::current().value_or("?");
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    // If the link to the running executable cannot be read, no build number is shown.
    env.buildDetail = ec ? std::string() : buildDetail(executable, build::buildNumber);
    env.osVersion = platform::systemDescription();
    env.model = modelIdentifier();
    const std::string locale = L10n::currentLocale();
    env.disks.reserve(disks.size());
    // Each disk is paired with the same locale and keeps its given position.
    for (const auto& disk : disks) env.disks.emplace_back(disk, locale);
    return env;
}

bool openMailApp(const FeedbackReport::Environment& env) {
    return openMailApp(env, DevHooks::variable("QWK_MAILTO_OUT"), platform::openURL);
}

bool openMailApp(const FeedbackReport::Environment& env,
                 const std::optional<std::string>& mailtoOut,
                 const std::function<bool(const std::string& url)>& open) {
    const auto url = FeedbackReport::mailtoURL(env);
    if (!url) return false;
    // Automated capture reads the link from a file instead of starting a mail program.
    if (mailtoOut && !mailtoOut->empty()) return writeAtomically(*mailtoOut, *url);
    return open(*url);
}

bool writeAtomically(const fs::path& path, const std::string& text) {
    // The negation turns replaceFileAtomically's failure indication into the true-on-success
    // answer the header describes.
    return !replaceFileAtomically(path, text);
}

}  // namespace quenwick::FeedbackAction
