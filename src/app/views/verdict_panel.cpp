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
    const auto verdictColor = [verdict] { return QWColor::verdictText(verdict); };
    const std::string locale = L10n::currentLocale();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* symbol = new SymbolView(Symbols::forVerdict(verdict), QWFont::verdictSymbol().pixelSize(),
                                  verdictColor);
    symbol->setObjectName(QStringLiteral("verdictSymbol"));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    row->addLayout(column, 1);
    auto* title =
        new TextLabel(Presentation::verdictTitle(verdict), QWFont::verdictLarge(), verdictColor);
    title->setObjectName(QStringLiteral("verdictTitle"));
    column->addWidget(title);
    auto* summary = new TextLabel(Presentation::verdictSummary(verdict), QWFont::body());
    summary->setObjectName(QStringLiteral("verdictSummary"));
    column->addWidget(summary);

    if (!assessment.findings.empty()) {
        column->addSpacing(4);
        auto* heading = new TextLabel(L10n::text("label.whatWeFound"), QWFont::heading());
        heading->setObjectName(QStringLiteral("findingsHeading"));
        column->addWidget(heading);
        int index = 0;
        for (const Finding& finding : assessment.findings) {
            auto* line = new QWidget();
            line->setObjectName(QStringLiteral("finding%1").arg(index++));
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(8);
            // A finding that leaves the verdict alone (a cable problem) is information, not a
            // warning sign about the disk.
            const Symbol icon = finding.isDanger()         ? Symbol::octagonFill
                                : finding.affectsVerdict() ? Symbol::triangleFill
                                                           : Symbol::infoCircle;
            auto* iconView = new SymbolView(icon, QWFont::body().pixelSize() + 2, verdictColor);
            iconView->setObjectName(QStringLiteral("findingIcon"));
            // Level with the first line of the text beside it.
            auto* iconBox = new QVBoxLayout();
            iconBox->setContentsMargins(0, 2, 0, 0);
            iconBox->addWidget(iconView);
            iconBox->addStretch(1);
            lineLayout->addLayout(iconBox);
            auto* text = new TextLabel(Presentation::finding(finding, locale), QWFont::body());
            text->setObjectName(QStringLiteral("findingText"));
            lineLayout->addWidget(text, 1);
            column->addWidget(line);
        }
    }
    // Read by screen readers as one element.
    setAccessibleName(QString::fromStdString(Presentation::verdictTitle(verdict) + ". " +
                                             Presentation::verdictSummary(verdict)));
}

}  // namespace quenwick
