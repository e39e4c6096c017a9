// A label for the window's texts: plain text, wrapping onto as many lines as it needs, in one of
// the theme's fonts and optionally one of its colours, recoloured when the appearance changes.
#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

namespace quenwick {

class TextLabel : public QLabel {
    Q_OBJECT

  public:
    TextLabel(const QString& text, const QFont& font, std::function<QColor()> color = {},
              QWidget* parent = nullptr);
    TextLabel(const std::string& text, const QFont& font, std::function<QColor()> color = {},
              QWidget* parent = nullptr);

    // Never wider than a short word: a long unbreakable text must not widen the whole window
    // beyond its size (it is cut at the label's edge instead).
    QSize minimumSizeHint() const override;

  private:
    void applyColor();
    std::function<QColor()> color_;
};

}  // namespace quenwick
