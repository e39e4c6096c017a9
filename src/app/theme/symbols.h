// The symbols the window shows, tinted with a colour at paint time.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>

#include "core/health/health_judge.h"

namespace quenwick {

enum class Symbol {
    checkmarkCircleFill,
    triangleFill,
    octagonFill,
    questionCircleFill,
    questionCircle,
    internalDrive,
    externalDrive,
    clockArrow,
    arrowRightCircle,
    infoCircle,
};

namespace Symbols {
// Our own drawing of the symbol, whatever icon theme the desktop has.
QIcon icon(Symbol symbol);
Symbol forVerdict(Verdict verdict);
// The icon drawn in one colour, at the device pixel ratio given.
QPixmap tinted(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio);
}  // namespace Symbols

// A square symbol of a fixed size, coloured afresh at every paint so it follows the appearance.
class SymbolView : public QWidget {
    Q_OBJECT

  public:
    SymbolView(Symbol symbol, int size, std::function<QColor()> color, QWidget* parent = nullptr);
    Symbol symbol() const { return symbol_; }
    QColor color() const { return color_(); }
    QSize sizeHint() const override { return QSize(size_, size_); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Symbol symbol_;
    int size_;
    std::function<QColor()> color_;
};

}  // namespace quenwick
