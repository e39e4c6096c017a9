// The verdict in large type on its tinted panel, with the findings behind it.
#pragma once

#include "app/views/rounded_panel.h"
#include "core/records/models.h"

namespace quenwick {

class VerdictPanel : public RoundedPanel {
    Q_OBJECT

  public:
    explicit VerdictPanel(const DiskInfo& disk, QWidget* parent = nullptr);
};

}  // namespace quenwick
