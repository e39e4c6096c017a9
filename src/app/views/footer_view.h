// The disclaimers under the cards and the help button.
#pragma once

#include "app/views/rounded_panel.h"

namespace quenwick {

class FooterView : public RoundedPanel {
    Q_OBJECT

  public:
    explicit FooterView(QWidget* parent = nullptr);
};

}  // namespace quenwick
