// A 10-high bar: the track, the fill up to the gauge's fraction, and an optional marker line.
#pragma once

#include <QRectF>
#include <QWidget>

#include "core/present/presentation.h"

namespace quenwick {

class GaugeBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int barHeight = 10;
    static constexpr int markerWidth = 3;
    static constexpr int markerHeight = 18;

    explicit GaugeBar(Gauge gauge, QWidget* parent = nullptr);
    const Gauge& gauge() const { return gauge_; }

    // Geometry for a bar `width` wide, in its own coordinates (x from its left edge).
    // A positive fraction never draws thinner than 8 so it stays visible.
    static qreal fillWidth(double fraction, qreal width);
    // The marker's left edge: centred on its position, never outside the bar.
    static qreal markerLeft(double marker, qreal width);

    QSize sizeHint() const override { return QSize(200, markerHeight); }
    QSize minimumSizeHint() const override { return QSize(markerWidth, markerHeight); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Gauge gauge_;
};

}  // namespace quenwick
