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

    // A value as the tile shows it: the figure alone in the big font, a closing remark in
    // brackets ("warns below 10%", "about 172 days") on the caption line under it, so that no
    // value wraps in the big font and tiles of a row stay even. Empty note when there is none.
    struct Split {
        QString figure, note;
        bool operator==(const Split&) const = default;
    };
    static Split split(const QString& value);

  private:
    MetricRow row_;
};

}  // namespace quenwick
