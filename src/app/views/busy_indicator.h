// A small spinning indicator for work of unknown length.
#pragma once

#include <QWidget>

namespace quenwick {

class BusyIndicator : public QWidget {
    Q_OBJECT

  public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(18, 18); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int step_ = 0;
    int timer_ = 0;
};

}  // namespace quenwick
