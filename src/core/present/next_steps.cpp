/*
 * Turns a disk's assessment into an ordered list of advice steps and supplies the addresses those
 * steps' actions open. steps asks HealthJudge for the assessment, takes the verdict's steps from
 * verdictSteps and then appends the cable step. timeMachineSettingsURL prefers an installed backup
 * tool and falls back to the help page's backup section. Help::pageURL(language) ties the general
 * pageURL to the build's site host, the help roots beside the running binary and the real
 * filesystem.
 */
#include "core/present/next_steps.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/build_info.h"
#include "core/health/health_judge.h"
#include "core/present/help_links.h"
#include "core/text/l10n.h"

namespace quenwick {

std::string NextStep::text() const {
    // The key is translated on each call, so the sentence follows whatever language L10n holds at
    // that moment.
    return L10n::text(key);
}

namespace {
bool hasFinding(const Assessment& assessment, Finding::Kind kind) {
    return std::any_of(assessment.findings.begin(), assessment.findings.end(),
                       [kind](const Finding& f) { return f.kind() == kind; });
}

std::filesystem::path runningExecutable() {
    std::error_code ec;
    // If the link cannot be read, an empty path is handed on instead of an error, and helpRoots
    // works from that.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::vector<NextStep> verdictSteps(const DiskInfo& disk, const Assessment& a) {
    using Action = NextStep::Action;
    switch (a.verdict) {
        case Verdict::healthy:
            // "Nothing to do" would contradict a finding beside it that asks for an action.
            if (!a.findings.empty()) return {{"next.healthy.disk", Action::openTimeMachine}};
            return {{"next.healthy", Action::openTimeMachine}};
        case Verdict::caution: {
            std::vector<NextStep> items;
            // Either kind of increase picks the stronger caution wording; both together still give
            // a single step.
            const bool increasing = hasFinding(a, Finding::Kind::mediaErrorsIncreasing) ||
                                    hasFinding(a, Finding::Kind::ataBadSectorsIncreasing);
            items.push_back({increasing ? "next.caution.errorsIncreasing" : "next.caution",
                             Action::openTimeMachine});
            // Wear past the estimate adds a second step. A built-in disk is sent to repair, while
            // an external disk gets replacement advice with no action attached.
            if (hasFinding(a, Finding::Kind::wearPastEstimate)) {
                if (disk.isBuiltIn()) {
                    items.push_back({"next.builtIn.consultApple", Action::openAppleRepair});
                } else {
                    items.push_back({"next.external.replaceSoon", std::nullopt});
                }
            }
            return items;
        }
        case Verdict::danger:
            if (disk.isBuiltIn()) {
                return {{"next.danger", Action::openTimeMachine},
                        {"next.builtIn.repair", Action::openAppleRepair}};
            }
            return {{"next.danger", Action::openTimeMachine},
                    {"next.external.replace", std::nullopt}};
        case Verdict::unreadable:
            return {{"next.unreadable", Action::openTimeMachine}};
    }
    // Reached only for a value outside the enumerators, which is advised like an unreadable disk.
    return {{"next.unreadable", Action::openTimeMachine}};
}

}  // namespace

namespace NextSteps {

std::vector<NextStep> steps(const DiskInfo& disk) {
    const Assessment a = HealthJudge::assess(disk);
    std::vector<NextStep> items = verdictSteps(disk, a);
    // The cable's own step, whatever the disk's verdict: its finding is about the cable.
    if (hasFinding(a, Finding::Kind::ataConnectionErrorsIncreasing))
        items.push_back({"next.checkCable", std::nullopt});
    return items;
}

std::string timeMachineSettingsURL() {
    // Worked out once: the desktop entries do not move while we run, and the window asks for
    // this each time it draws a card.
    static const std::string url = [] {
        const auto dirs = Help::dataDirs(Help::processEnvironment());
        if (auto tool = Help::backupToolURI(dirs, Help::realFiles())) return *tool;
        return Help::pageURL(L10n::preferredLanguage()) + "#backup";
    }();
    return url;
}

std::string appleRepairURL(const std::string& language) {
    // Unlike the backup URL, this is not cached: each call lists the help roots and checks the
    // files again.
    return Help::pageURL(language) + "#repair";
}

}  // namespace NextSteps

namespace Help {
std::string pageURL(const std::string& language) {
    // An empty build::siteHost makes pageURL look for a local copy instead of the site.
    return pageURL(language, build::siteHost, helpRoots(runningExecutable()), realFiles());
}
}  // namespace Help

}  // namespace quenwick
