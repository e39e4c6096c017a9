// What to do next for a disk, with buttons for the advice that has an action.
#pragma once

#include "app/views/rounded_panel.h"
#include "core/present/next_steps.h"
#include "core/records/models.h"

namespace quenwick {

class NextStepsView : public RoundedPanel {
    Q_OBJECT

  public:
    explicit NextStepsView(const DiskInfo& disk, QWidget* parent = nullptr);

    // Opens the backup tool or the repair page.
    static void open(NextStep::Action action);
};

}  // namespace quenwick
