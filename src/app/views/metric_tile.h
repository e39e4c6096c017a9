// One metric: its label, its value, its bar when it has one, and what it means.
#pragma once

#include "app/views/rounded_panel.h"
#include "core/present/presentation.h"

namespace quenwick {

class MetricTile : public RoundedPanel {
    Q_OBJECT

  public:
    explicit MetricTile(const MetricRow& row, QWidget* parent = nullptr);
    const MetricRow& row() const { return row_; }

  private:
    MetricRow row_;
};

}  // namespace quenwick
