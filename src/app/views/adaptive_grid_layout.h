// A grid whose column count follows its width: as many columns of at least `minimumColumnWidth`
// as fit, one at least, and optionally no more than leave each item readable. Items fill their
// column's width and their row's height; each row is as high as its tallest item. Heights follow
// widths, so wrapping text inside the items is never cut off.
#pragma once

#include <QHash>
#include <QLayout>
#include <QList>
#include <functional>

namespace quenwick {

class AdaptiveGridLayout : public QLayout {
  public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    static int columnsFor(int width, int minimumColumnWidth, int spacing);
    int columnsFor(int width) const;
    // A column width is accepted only when this answers true for it (one column always is).
    void setColumnFits(std::function<bool(int columnWidth)> fits);

    void addItem(QLayoutItem* item) override;
    void invalidate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int layOut(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int spacing_;
    std::function<bool(int)> columnFits_;
    // Answers for a width, kept until the next invalidate(): the layouts above ask the same
    // width many times before a window's first frame, and each answer measures every item.
    mutable QHash<int, int> heights_;
    mutable QHash<int, int> columns_;
};

}  // namespace quenwick
