/*
 * Paints the panel's shape only in paintEvent, calling the fill and border colour functions at
 * every paint, so a theme change shows at the next repaint without rebuilding the panel.
 */
#include "app/views/rounded_panel.h"

#include <QPainter>

namespace quenwick {

// fill must be set: paintEvent calls it without checking, and calling an empty std::function
// throws std::bad_function_call.
RoundedPanel::RoundedPanel(qreal radius, ColorRole fill, ColorRole border, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), border_(std::move(border)) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_());
    const QRectF bounds = QRectF(rect());
    painter.drawRoundedRect(bounds, radius_, radius_);
    if (border_) {
        // A 1-wide stroke inside the shape.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border_(), 1));
        // The half-pixel inset keeps the 1-wide pen wholly inside the bounds, and the radius
        // shrinks by the same half so the stroke follows the fill's curve.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5,
                                radius_ - 0.5);
    }
}

}  // namespace quenwick
