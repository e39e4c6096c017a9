/*
 * Builds the human-readable report: `requested` decides from the arguments whether it is wanted,
 * and `text` renders a header line followed by one block per disk. Each block comes from
 * `appendDisk`, which assesses the disk once and then writes its name, verdict, any reason it
 * could not be read, the findings, notes, metrics, history and next steps. Lines are gathered in a
 * vector and joined with line feeds at the end. Every label and separator comes from `L10n`, so
 * the layout stays the same in every language.
 */
#include "core/output/report.h"

#include <cstring>

#include "core/health/health_judge.h"
#include "core/present/next_steps.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Report {

bool requested(int argc, const char* const* argv) {
    // A null argument array means no report, whatever `argc` says.
    if (argv == nullptr) return false;
    for (int i = 0; i < argc; ++i) {
        // The comparison is exact, so "--reporting" or "--report=yes" does not count.
        if (argv[i] != nullptr && flag == argv[i]) return true;
    }
    return false;
}

namespace {
// Separates a disk's title from its subtitle, and the app name from the system in the header.
constexpr const char* kDash = " \u2014 ";

// Each block starts with an empty line, so consecutive disks, and the first disk and the header,
// are set apart.
void appendDisk(std::vector<std::string>& lines, const DiskInfo& disk, const std::string& locale) {
    // The separators after a label are the language's own: Japanese uses the full-width colon.
    const std::string separator = L10n::text("label.separator");
    const std::string colon = L10n::text("label.colon");
    const Assessment a = HealthJudge::assess(disk);
    lines.emplace_back();
    lines.push_back("[" + disk.bsdName + "] " + Presentation::title(disk) + kDash +
                    Presentation::subtitle(disk, locale));
    lines.push_back("  " + Presentation::verdictTitle(a.verdict) + separator +
                    Presentation::verdictSummary(a.verdict));
    // Only an unreadable outcome has a reason; its details are indented one level deeper than the
    // reason line.
    if (const UnreadableReason* reason = disk.outcome.reason()) {
        lines.push_back("  " + L10n::text("label.whyUnreadable") + separator +
                        Presentation::reason(*reason));
        for (const auto& detail : Presentation::reasonDetails(disk))
            lines.push_back("    " + detail);
    }
    // Findings, metrics and history are shown only for an NVMe or ATA reading; an unreadable disk
    // goes straight to its next steps.
    if (disk.outcome.isRead() || disk.outcome.isAtaRead()) {
        // A finding that leaves the verdict alone (the cable) stands apart as a note, so it is
        // not read as one of the disk's problems.
        for (const auto& finding : a.findings) {
            // Two passes over the same findings: every problem is listed first and every note
            // after, whatever order the judge returned them in.
            if (Presentation::severity(finding) == Presentation::Severity::note) continue;
            lines.push_back("  - " + Presentation::finding(finding, locale));
        }
        for (const auto& finding : a.findings) {
            if (Presentation::severity(finding) != Presentation::Severity::note) continue;
            lines.push_back("  " + L10n::text("label.note") + separator +
                            Presentation::finding(finding, locale));
        }
        for (const auto& note : Presentation::notes(disk.outcome))
            lines.push_back("  " + L10n::text("label.note") + separator + note);
        for (const auto& row : Presentation::metrics(disk.outcome, locale)) {
            lines.push_back("  " + row.label + separator + row.value);
        }
        // History is shown only beside a reading, and the endurance forecast only under the
        // history heading.
        if (disk.history) {
            lines.push_back("  " + L10n::text("label.history") + colon);
            for (const auto& line : Presentation::history(*disk.history, locale)) {
                lines.push_back("    " + line);
            }
            if (auto forecast = Presentation::enduranceForecast(disk.trends, locale)) {
                lines.push_back("    " + *forecast);
            }
        }
    }
    // Next steps close every block, read or not.
    lines.push_back("  " + L10n::text("label.nextSteps") + colon);
    for (const auto& step : NextSteps::steps(disk)) lines.push_back("  - " + step.text());
}
}  // namespace

std::string text(const std::vector<DiskInfo>& disks, const std::string& locale,
                 const std::string& system) {
    std::vector<std::string> lines;
    lines.push_back(L10n::text("app.name") + kDash + system);
    // With no disks the report is the header plus this one line.
    if (disks.empty()) {
        lines.push_back(L10n::text("list.empty"));
    } else {
        for (const auto& disk : disks) appendDisk(lines, disk, locale);
    }
    std::string out;
    // Every line ends with a line feed, the last one included.
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace quenwick::Report
