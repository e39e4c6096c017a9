// The two painted button styles: the prominent one (white on blue) and the quiet one (outlined).
#pragma once

#include <QPushButton>

namespace quenwick {

class QWButton : public QPushButton {
    Q_OBJECT

  public:
    enum class Style { prominent, quiet };

    QWButton(Style style, const QString& text, QWidget* parent = nullptr);
    Style style() const { return style_; }
    // The fill's opacity for the current state: lighter while pressed.
    qreal fillOpacity() const;
    static qreal fillOpacity(Style style, bool pressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    Style style_;
};

// The names the rest of the window uses.
namespace QWButtonStyle {
QWButton* make(const QString& text, QWidget* parent = nullptr);
}
namespace QWQuietButtonStyle {
QWButton* make(const QString& text, QWidget* parent = nullptr);
}

}  // namespace quenwick
