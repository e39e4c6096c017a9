#include "app/views/gauge_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/theme/qw_color.h"

namespace quenwick {

GaugeBar::GaugeBar(Gauge gauge, QWidget* parent) : QWidget(parent), gauge_(gauge) {
    // The bar is 10 high with 3 above and below; the marker uses that room.
    setFixedHeight(markerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal GaugeBar::fillWidth(double fraction, qreal width) {
    const qreal minimum = fraction > 0 ? 8.0 : 0.0;
    return std::max(minimum, fraction * width);
}

qreal GaugeBar::markerLeft(double marker, qreal width) {
    return std::min(width - markerWidth, std::max(0.0, marker * width - markerWidth / 2.0));
}

void GaugeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal width = this->width();
    const qreal top = (height() - barHeight) / 2.0;
    const qreal radius = barHeight / 2.0;

    painter.setBrush(QWColor::barTrack());
    painter.drawRoundedRect(QRectF(0, top, width, barHeight), radius, radius);

    const qreal fill = fillWidth(gauge_.fraction, width);
    if (fill > 0) {
        painter.setBrush(QWColor::barFill());
        painter.drawRoundedRect(QRectF(0, top, fill, barHeight), radius, radius);
    }

    if (gauge_.marker) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        const qreal markerTop = (height() - markerHeight) / 2.0;
        // On whole pixels: unsmoothed edges at half pixels would drop the thin edge entirely.
        const qreal left = std::round(markerLeft(*gauge_.marker, width));
        // No one colour stands out 3:1 against both the dark fill and the light tile: the tick
        // gets an edge in the tile's colour, which stands out from the fill and the track,
        // while its core stands out from the tile.
        painter.setBrush(QWColor::tileBackground());
        painter.drawRect(QRectF(left - 1, markerTop, markerWidth + 2, markerHeight));
        painter.setBrush(QWColor::barMarker());
        painter.drawRect(QRectF(left, markerTop, markerWidth, markerHeight));
    }
}

}  // namespace quenwick
