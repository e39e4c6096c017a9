// A container painted as an antialiased rounded rectangle in theme colours, resolved at each paint.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace quenwick {

class RoundedPanel : public QWidget {
    Q_OBJECT

  public:
    using ColorRole = std::function<QColor()>;
    RoundedPanel(qreal radius, ColorRole fill, ColorRole border = {}, QWidget* parent = nullptr);

    QColor fillColor() const { return fill_(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal radius_;
    ColorRole fill_;
    ColorRole border_;
};

}  // namespace quenwick
