/*
 * Maps each symbol to the program's own SVG resource, picks the symbol for each verdict, and
 * renders symbols as pixmaps recoloured to any given colour. SymbolView is a fixed-size widget
 * that renders its symbol anew on every paint, using the colour its callback returns at that
 * moment, so a repaint follows an appearance change.
 */
#include "app/theme/symbols.h"

#include <QImage>
#include <QPainter>

#include "app/theme/qw_color.h"

namespace quenwick {

namespace Symbols {

namespace {

const char* ownFile(Symbol symbol) {
    switch (symbol) {
        case Symbol::checkmarkCircleFill:
            return "checkmark-circle-fill";
        case Symbol::triangleFill:
            return "triangle-fill";
        case Symbol::octagonFill:
            return "octagon-fill";
        case Symbol::questionCircleFill:
            return "question-circle-fill";
        case Symbol::questionCircle:
            return "question-circle";
        case Symbol::internalDrive:
            return "internal-drive";
        case Symbol::externalDrive:
            return "external-drive";
        case Symbol::clockArrow:
            return "clock-arrow";
        case Symbol::arrowRightCircle:
            return "arrow-right-circle";
        case Symbol::infoCircle:
            return "info-circle";
    }
    // A value outside the enum gets the question-circle file.
    return "question-circle";
}

}  // namespace

QIcon icon(Symbol symbol) {
    // Never the desktop's icon theme: its symbols of the same name say other things (Adwaita's
    // question diamond for "unreadable", a bare chevron for "next steps", a bulb for notes).
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(ownFile(symbol))));
}

Symbol forVerdict(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return Symbol::checkmarkCircleFill;
        case Verdict::caution:
            return Symbol::triangleFill;
        case Verdict::danger:
            return Symbol::octagonFill;
        case Verdict::unreadable:
            break;
    }
    // Unreadable and any value outside the enum show the question circle.
    return Symbol::questionCircleFill;
}

QPixmap tinted(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio) {
    // size is in logical pixels, the image in device pixels: 16 at a ratio of 2.0 gives 32 by 32,
    // and setting the ratio back on the pixmap draws it at 16 again.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The transparent start matters: SourceIn keeps colour only where the icon left alpha.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon(symbol).paint(&painter, QRect(0, 0, pixels, pixels));
        // Symbolic icons carry their shape in the alpha channel; the colour is ours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace Symbols

SymbolView::SymbolView(Symbol symbol, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), color_(std::move(color)) {
    setFixedSize(size, size);
    // Clicks and hovers pass to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour callback is asked again on every paint.
    const QPixmap pixmap = Symbols::tinted(symbol_, size_, color_(), devicePixelRatioF());
    painter.drawPixmap(QPoint(0, 0), pixmap);
}

}  // namespace quenwick
