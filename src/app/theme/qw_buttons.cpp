/*
 * Paints the two button styles itself instead of leaving them to the widget style. Each paint
 * draws a rounded fill (blue, or the card background), an inner outline for the quiet style, a
 * focus ring while focused, and centred text. Size, hit area and painting all use the same padding
 * and rounded shape, so the clickable area matches what is drawn. The two factory namespaces only
 * choose the style.
 */
#include "app/theme/qw_buttons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"

namespace quenwick {

namespace {

constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 8;
constexpr qreal cornerRadius = 8;
// Disabled buttons keep their shape and colours, faded.
constexpr qreal disabledOpacity = 0.45;

QPainterPath shape(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

}  // namespace

QWButton::QWButton(Style style, const QString& text, QWidget* parent)
    : QPushButton(text, parent), style_(style) {
    setFont(QWFont::button());
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout keeps the button at sizeHint: its text plus padding.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Not made the dialog's default when it takes focus.
    setAutoDefault(false);
    // Reachable by Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
}

qreal QWButton::fillOpacity(Style style, bool pressed) {
    // A prominent button pressed fills at 0.8, a quiet one at 0.7; unpressed both fill fully.
    if (!pressed) return 1.0;
    return style == Style::prominent ? 0.8 : 0.7;
}

qreal QWButton::fillOpacity() const {
    return fillOpacity(style_, isDown());
}

QSize QWButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize text = metrics.size(Qt::TextShowMnemonic, this->text());
    // Text measuring 60 by 18 gives a button of 92 by 34.
    return QSize(text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding);
}

bool QWButton::hitButton(const QPoint& pos) const {
    // A click in a corner outside the rounding does not press the button.
    return shape(rect()).contains(pos);
}

void QWButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(disabledOpacity);
    // baseOpacity carries the disabled fade so the fill multiplies it: a disabled, pressed
    // prominent button fills at 0.45 times 0.8, that is 0.36, while ring and text return to
    // baseOpacity.
    const qreal baseOpacity = painter.opacity();

    const QRectF outer = QRectF(rect());
    painter.setOpacity(baseOpacity * fillOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(style_ == Style::prominent ? QWColor::buttonFill()
                                                : QWColor::cardBackground());
    painter.drawPath(shape(outer));
    if (style_ == Style::quiet) {
        // A 1-wide stroke inside the shape.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QWColor::cardBorder(), 1));
        // The half-pixel inset centres the stroke half a pixel in, so its whole width lies inside
        // the fill's edge.
        painter.drawPath(shape(outer.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    painter.setOpacity(baseOpacity);

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QWColor::focusRing(), 2));
        // Inset by 1, the 2-wide ring covers the outermost two pixels inside the shape.
        painter.drawPath(shape(outer.adjusted(1, 1, -1, -1)));
        // On the blue fill the blue ring would vanish: a white line inside it shows.
        if (style_ == Style::prominent) {
            painter.setPen(QPen(QColor(Qt::white), 1.5));
            // Inset by 3 the white line lies just inside the blue ring without overlapping it.
            painter.drawPath(shape(outer.adjusted(3, 3, -3, -3)));
        }
    }

    painter.setPen(style_ == Style::prominent ? QColor(Qt::white) : QWColor::primaryText());
    painter.setFont(font());
    // The access key's underline as the desktop shows it: with some styles only while Alt is
    // held.
    const bool underline = QWidget::style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this);
    painter.drawText(rect(),
                     Qt::AlignCenter | (underline ? Qt::TextShowMnemonic : Qt::TextHideMnemonic),
                     text());
}

QWButton* QWButtonStyle::make(const QString& text, QWidget* parent) {
    return new QWButton(QWButton::Style::prominent, text, parent);
}

QWButton* QWQuietButtonStyle::make(const QString& text, QWidget* parent) {
    return new QWButton(QWButton::Style::quiet, text, parent);
}

}  // namespace quenwick
