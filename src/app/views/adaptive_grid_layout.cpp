/*
 * A QLayout that places its items in rows of equal-width columns, taking the column count from the
 * width it is given. `layOut` does both the measuring and the placing: heightForWidth calls it
 * without applying to learn the height, and setGeometry calls it to move the items. Column counts
 * and heights are memoized per width and cleared in invalidate. That runs on any item change, on
 * setColumnFits, and when an item widget posts a layout request, caught by the event filter that
 * addItem installs.
 */
#include "app/views/adaptive_grid_layout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace quenwick {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, ending the loop; deleting a layout item does not
// delete the widget it holds.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

int AdaptiveGridLayout::columnsFor(int width, int minimumColumnWidth, int spacing) {
    // Adding one spacing to the width counts whole column-plus-spacing units, since the last
    // column needs none after it: width 500, minimum 200, spacing 20 gives 520 / 220 = 2. Anything
    // narrower still gets one column.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

int AdaptiveGridLayout::columnsFor(int width) const {
    int columns = columnsFor(width, minimumColumnWidth_, spacing_);
    // With a fits test, columns are dropped until the resulting width passes, stopping at one:
    // width 640, spacing 20, three columns gives (640 - 40) / 3 = 200, and if that fails two
    // columns of 310 are tried.
    if (columnFits_) {
        if (const auto it = columns_.constFind(width); it != columns_.constEnd()) return *it;
        while (columns > 1 && !columnFits_((width - (columns - 1) * spacing_) / columns)) --columns;
        columns_.insert(width, columns);
    }
    return columns;
}

void AdaptiveGridLayout::setColumnFits(std::function<bool(int columnWidth)> fits) {
    columnFits_ = std::move(fits);
    invalidate();
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    if (QWidget* widget = item->widget()) widget->installEventFilter(this);
    invalidate();
}

bool AdaptiveGridLayout::eventFilter(QObject* watched, QEvent* event) {
    // An item's own layout changed (text, font or polish): its height for our column width
    // may differ now, and nothing else tells this layout.
    if (event->type() == QEvent::LayoutRequest) invalidate();
    return QLayout::eventFilter(watched, event);
}

void AdaptiveGridLayout::invalidate() {
    // Both caches depend on the items and the fits test, so every change that lands here empties
    // them.
    heights_.clear();
    columns_.clear();
    QLayout::invalidate();
    // The layout that holds our widget caches its height for a width; new items change it.
    if (QWidget* owner = parentWidget()) owner->updateGeometry();
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    // Out-of-range indexes must give null: callers iterate until they get it.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    if (const auto it = heights_.constFind(width); it != heights_.constEnd()) return *it;
    // A zero-height rect with apply false measures only; no item is moved.
    const int height = layOut(QRect(0, 0, width, 0), false);
    heights_.insert(width, height);
    return height;
}

QSize AdaptiveGridLayout::sizeHint() const {
    // Ideally two columns of the minimum width side by side.
    const int width = std::min<int>(int(items_.size()), 2) * (minimumColumnWidth_ + spacing_);
    return QSize(std::max(minimumColumnWidth_, width - spacing_),
                 heightForWidth(std::max(minimumColumnWidth_, width - spacing_)));
}

QSize AdaptiveGridLayout::minimumSize() const {
    int width = 0;
    // The grid can always fall back to one column, so the widest item's minimum is enough; the
    // height comes from heightForWidth instead.
    for (QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
    return QSize(width, 0);
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    layOut(rect, true);
}

int AdaptiveGridLayout::layOut(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int columns = columnsFor(area.width());
    // Spacing goes only between columns: 500 wide, two columns, spacing 20 gives 240 each.
    const int columnWidth = std::max(0, (area.width() - (columns - 1) * spacing_) / columns);

    QList<QLayoutItem*> visible;
    // Hidden items take no cell, so the items after them close up.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) visible.append(item);

    int y = area.y();
    // A short last row keeps the same column width, leaving its right side empty.
    for (int start = 0; start < visible.size(); start += columns) {
        int rowHeight = 0;
        const int end = std::min<int>(int(visible.size()), start + columns);
        for (int i = start; i < end; ++i) {
            QLayoutItem* item = visible.at(i);
            // Asked of the widget itself: the item's cached answer can predate the widget's
            // final contents.
            QWidget* widget = item->widget();
            const int height = !item->hasHeightForWidth() ? item->sizeHint().height()
                               : widget                   ? widget->heightForWidth(columnWidth)
                                                          : item->heightForWidth(columnWidth);
            rowHeight = std::max(rowHeight, height);
        }
        // Every cell of a row as high as the row, so the row's edges line up.
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int x = area.x() + (i - start) * (columnWidth + spacing_);
                visible.at(i)->setGeometry(QRect(x, y, columnWidth, rowHeight));
            }
        }
        y += rowHeight;
        // Spacing goes between rows only, never after the last.
        if (end < visible.size()) y += spacing_;
    }
    // y has reached the bottom of the content, so this is the content height plus both vertical
    // margins.
    return y - area.y() + margins.top() + margins.bottom();
}

}  // namespace quenwick
