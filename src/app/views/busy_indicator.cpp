/*
 * Draws eight spokes round the centre, one brightest and the rest fading behind it. It advances
 * which spoke leads on a 100 ms timer that runs only while the widget is shown.
 */
#include "app/views/busy_indicator.h"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

#include "app/theme/qw_color.h"

namespace quenwick {

namespace {
constexpr int spokes = 8;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void BusyIndicator::showEvent(QShowEvent*) {
    // The check keeps a second timer from starting if the widget is shown again before being
    // hidden.
    if (!timer_) timer_ = startTimer(100);
}

void BusyIndicator::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void BusyIndicator::timerEvent(QTimerEvent*) {
    step_ = (step_ + 1) % spokes;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width(), height()) / 2.0;
    for (int i = 0; i < spokes; ++i) {
        QColor color = QWColor::secondaryText();
        // The alpha rises from 0.25 to 1.0 around the ring relative to step_: the spoke at step_
        // gets 0.25 and the one just before it gets 1.0, so the bright spoke moves forward with
        // each tick.
        color.setAlphaF(0.25 + 0.75 * ((i - step_ + spokes) % spokes) / (spokes - 1.0));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spokes;
        painter.drawLine(
            QPointF(std::cos(angle) * radius * 0.45, std::sin(angle) * radius * 0.45),
            QPointF(std::cos(angle) * (radius - 1.5), std::sin(angle) * (radius - 1.5)));
    }
}

}  // namespace quenwick
