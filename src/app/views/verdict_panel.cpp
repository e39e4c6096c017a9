/*
 * Builds the verdict panel for one disk: a symbol and a title in the verdict's colour, a summary,
 * then the assessment's findings as icon-and-text lines under up to two headings. The panel's tint
 * comes from an assessment made in the base-class initializer, because RoundedPanel is built
 * before the body's own call to HealthJudge::assess. Every finding line is named, given a severity
 * property and an accessible name, and the panel as a whole gets one accessible name made from the
 * title and summary.
 */
#include "app/views/verdict_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/text_label.h"
#include "core/health/health_judge.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

VerdictPanel::VerdictPanel(const DiskInfo& disk, QWidget* parent)
    : RoundedPanel(
          12, [v = HealthJudge::assess(disk).verdict] { return QWColor::verdictTint(v); }, {},
          parent) {
    setObjectName(QStringLiteral("verdictPanel"));
    const Assessment assessment = HealthJudge::assess(disk);
    const Verdict verdict = assessment.verdict;
    // A callable rather than a colour, so the symbol, the title and every finding icon take their
    // colour from the same verdict.
    const auto verdictColor = [verdict] { return QWColor::verdictText(verdict); };
    const std::string locale = L10n::currentLocale();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    // The symbol is sized from the verdict font's pixel size, so it scales with the title beside
    // it.
    auto* symbol = new SymbolView(Symbols::forVerdict(verdict), QWFont::verdictSymbol().pixelSize(),
                                  verdictColor);
    symbol->setObjectName(QStringLiteral("verdictSymbol"));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    // Stretch factor 1 lets the text column take all the width the symbol leaves.
    row->addLayout(column, 1);
    auto* title =
        new TextLabel(Presentation::verdictTitle(verdict), QWFont::verdictLarge(), verdictColor);
    title->setObjectName(QStringLiteral("verdictTitle"));
    column->addWidget(title);
    auto* summary = new TextLabel(Presentation::verdictSummary(verdict), QWFont::body());
    summary->setObjectName(QStringLiteral("verdictSummary"));
    column->addWidget(summary);

    // The disk's problems under one heading; a note that leaves the verdict alone (the cable)
    // under its own, so a healthy disk never seems to list a problem of its own.
    int index = 0;
    // Two passes over the same findings: the first keeps every finding whose severity is not note,
    // the second only the notes. A group with no members adds neither spacing nor heading, so a
    // disk with only notes shows the notes heading alone.
    for (const bool notes : {false, true}) {
        std::vector<const Finding*> group;
        for (const Finding& finding : assessment.findings) {
            if ((Presentation::severity(finding) == Presentation::Severity::note) == notes)
                group.push_back(&finding);
        }
        if (group.empty()) continue;
        column->addSpacing(4);
        auto* heading = new TextLabel(L10n::text(notes ? "label.note" : "label.whatWeFound"),
                                      QWFont::heading());
        heading->setObjectName(notes ? QStringLiteral("notesHeading")
                                     : QStringLiteral("findingsHeading"));
        column->addWidget(heading);
        for (const Finding* finding : group) {
            const Presentation::Severity severity = Presentation::severity(*finding);
            auto* line = new QWidget();
            // The counter runs across both passes, so names stay unique in the panel: two problems
            // and one note give finding0, finding1, finding2.
            line->setObjectName(QStringLiteral("finding%1").arg(index++));
            // Stored as the enum's integer value, so styling or tests can tell the lines apart by
            // severity.
            line->setProperty("severity", int(severity));
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(8);
            // Danger takes the octagon and caution the triangle; any other severity, notes
            // included, takes the information circle.
            const Symbol icon = severity == Presentation::Severity::danger    ? Symbol::octagonFill
                                : severity == Presentation::Severity::caution ? Symbol::triangleFill
                                                                              : Symbol::infoCircle;
            auto* iconView = new SymbolView(icon, QWFont::body().pixelSize() + 2, verdictColor);
            iconView->setObjectName(QStringLiteral("findingIcon"));
            // Level with the first line of the text beside it.
            auto* iconBox = new QVBoxLayout();
            // The 2 px top margin and the stretch under the icon keep it at the top of the line,
            // beside the first line of a text that wraps.
            iconBox->setContentsMargins(0, 2, 0, 0);
            iconBox->addWidget(iconView);
            iconBox->addStretch(1);
            lineLayout->addLayout(iconBox);
            const std::string words = Presentation::finding(*finding, locale);
            auto* text = new TextLabel(words, QWFont::body());
            text->setObjectName(QStringLiteral("findingText"));
            // The icon that shows the severity is hidden from screen readers; the name says it.
            text->setAccessibleName(QString::fromStdString(
                L10n::text("a11y.labelled", {Presentation::severityName(severity), words})));
            lineLayout->addWidget(text, 1);
            column->addWidget(line);
        }
    }
    // Read by screen readers as one element.
    setAccessibleName(QString::fromStdString(
        L10n::text("a11y.sentences",
                   {Presentation::verdictTitle(verdict), Presentation::verdictSummary(verdict)})));
}

}  // namespace quenwick
