/*
 * Builds the next-steps card for one disk. The steps from NextSteps::steps are read once and
 * listed as text lines, then walked a second time to add a button for each step that carries an
 * action. Each button keeps its own copy of the action and calls open, which picks the address and
 * hands it to app::openURL.
 */
#include "app/views/next_steps_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/commands/url_seam.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/access_keys.h"
#include "app/views/section_title.h"
#include "app/views/text_label.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

NextStepsView::NextStepsView(const DiskInfo& disk, QWidget* parent)
    : RoundedPanel(12, QWColor::nextBackground, {}, parent) {
    setObjectName(QStringLiteral("nextSteps"));
    setAccessibleName(QString::fromStdString(L10n::text("label.nextSteps")));
    // Read once, so the text list and the buttons come from the same steps in the same order.
    const std::vector<NextStep> steps = NextSteps::steps(disk);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(makeSectionTitle(L10n::text("label.nextSteps"), Symbol::arrowRightCircle));
    for (const NextStep& step : steps) {
        auto* text = new TextLabel(step.text(), QWFont::body());
        text->setObjectName(QStringLiteral("step-") + QString::fromStdString(step.key));
        column->addWidget(text);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Second pass: steps without an action get a text line above but no button.
    for (const NextStep& step : steps) {
        if (!step.action) continue;
        // Copied out of the optional so the click lambda holds the value itself, not a reference
        // into steps, which ends with the constructor.
        const NextStep::Action action = *step.action;
        // Any action other than openAppleRepair gets the backup label, access key 'b' and the name
        // backupButton.
        const bool repair = action == NextStep::Action::openAppleRepair;
        auto* button = QWQuietButtonStyle::make(AccessKeys::mark(
            QString::fromStdString(
                L10n::text(repair ? "next.button.appleRepair" : "next.button.timeMachine")),
            QLatin1Char(repair ? 'r' : 'b')));
        button->setObjectName(repair ? QStringLiteral("repairButton")
                                     : QStringLiteral("backupButton"));
        // Every card has one: which disk it is for tells them apart away from their card. The
        // title alone does not: every NVMe disk inside the computer is "Built-in SSD".
        button->setAccessibleDescription(
            QString::fromStdString(Presentation::title(disk) + L10n::text("list.separator") +
                                   Presentation::subtitle(disk, L10n::currentLocale())));
        connect(button, &QPushButton::clicked, this, [action] { open(action); });
        buttons->addWidget(button);
    }
    // The stretch keeps the buttons at the leading edge instead of spreading them across the card.
    buttons->addStretch(1);
    column->addLayout(buttons);
}

void NextStepsView::open(NextStep::Action action) {
    // An action matching neither case opens nothing.
    switch (action) {
        case NextStep::Action::openTimeMachine:
            app::openURL(NextSteps::timeMachineSettingsURL());
            return;
        case NextStep::Action::openAppleRepair:
            // The repair page is chosen by the user's preferred language.
            app::openURL(NextSteps::appleRepairURL(L10n::preferredLanguage()));
            return;
    }
}

}  // namespace quenwick
