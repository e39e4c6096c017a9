// A small line plot of one history series, painted in the card's own colours: the values over
// time against a labelled scale, the first and last dates under it, and a mark where an error
// counter went up. Hover or keyboard focus on a point shows its date and value.
#pragma once

#include <QPointF>
#include <QWidget>
#include <string>
#include <vector>

#include "core/records/trend.h"

namespace quenwick {

class TrendPlot : public QWidget {
    Q_OBJECT

  public:
    explicit TrendPlot(TrendSeries series, std::string locale, QWidget* parent = nullptr);

    const TrendSeries& series() const { return series_; }
    // The point under keyboard focus, -1 for none.
    int focusedPoint() const { return focused_; }
    // "date: value" of a point, as its tooltip shows it.
    QString pointText(int index) const;
    // The values the plot's height stands for, and where its labelled gridlines go (lowest
    // first). Percentages keep a window of at least 20 points, counts and bytes start at zero:
    // a small change must look small, never fill the whole height.
    struct Scale {
        double low = 0, high = 1;
        std::vector<double> lines;
    };
    static Scale scale(const TrendSeries& series);
    // Where a point is drawn in a plot area of the given size.
    static std::vector<QPointF> layOut(const TrendSeries& series, const QRectF& area);
    // Indexes of the points where a step-marking series rose.
    static std::vector<int> steps(const TrendSeries& series);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QRectF plotArea() const;
    QString scaleLabel(double value) const;
    int labelWidth() const;
    void focusPoint(int index);
    int nearestPoint(qreal x) const;

    TrendSeries series_;
    std::string locale_;
    bool withYear_ = false;
    int focused_ = -1;
};

}  // namespace quenwick
