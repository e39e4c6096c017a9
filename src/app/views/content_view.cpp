#include "app/views/content_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/disk_store.h"
#include "app/self_test_controller.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/access_keys.h"
#include "app/views/busy_indicator.h"
#include "app/views/disk_card.h"
#include "app/views/footer_view.h"
#include "app/views/slim_scroll_bars.h"
#include "app/views/summary_grid.h"
#include "app/views/text_label.h"
#include "core/base/dev_hooks.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

QString localized(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

// The scrolled column: as wide as its layout needs, as tall as its texts at the width it has.
class Column : public QWidget {
  public:
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

}  // namespace

ContentView::ContentView(DiskStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      environment_([](const char* name) { return DevHooks::variable(name); }) {
    setObjectName(QStringLiteral("content"));
    // Before the cards follow the store: a card built for new disks finds their tests followed.
    selfTests_ = new SelfTestController(store_, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from button to button; a click on the content still lets the keys scroll it.
    scroll_->setFocusPolicy(Qt::ClickFocus);
    SlimScrollBars::apply(scroll_);
    outer->addWidget(scroll_);

    column_ = new Column();
    column_->setObjectName(QStringLiteral("column"));
    column_->setFont(QWFont::body());
    auto* column = new QVBoxLayout(column_);
    // The scroll area makes the column at least as tall as its minimum, and a layout of
    // wrapping texts counts each at the height of its narrowest width: 200 pixels of nothing
    // below the footer. The height for the actual width is the column's true height.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    column->addWidget(makeHeader());

    summary_ = new SummaryGrid();
    connect(summary_, &SummaryGrid::diskChosen, this, [this](const QString& id) {
        scrollToCard(id, true);
        // The focus goes along to the card's heading, so Tab goes on from there and a
        // screen reader reads the card that is now in view.
        if (auto* card = cards_->findChild<QWidget*>(QStringLiteral("card-") + id))
            if (auto* title = card->findChild<QWidget*>(QStringLiteral("diskTitle")))
                title->setFocus(Qt::OtherFocusReason);
    });
    column->addWidget(summary_);

    emptyNotice_ = new TextLabel(L10n::text("list.empty"), QWFont::body());
    emptyNotice_->setObjectName(QStringLiteral("emptyNotice"));
    column->addWidget(emptyNotice_);

    scanningNotice_ = new QWidget();
    scanningNotice_->setObjectName(QStringLiteral("scanningNotice"));
    auto* scanning = new QHBoxLayout(scanningNotice_);
    scanning->setContentsMargins(0, 0, 0, 0);
    scanning->setSpacing(10);
    busy_ = new BusyIndicator();
    busy_->setObjectName(QStringLiteral("busy"));
    scanning->addWidget(busy_, 0, Qt::AlignVCenter);
    scanningText_ = new TextLabel(QString(), QWFont::body());
    scanningText_->setObjectName(QStringLiteral("scanningText"));
    scanning->addWidget(scanningText_, 1, Qt::AlignVCenter);
    column->addWidget(scanningNotice_);

    cards_ = new QWidget();
    cards_->setObjectName(QStringLiteral("cards"));
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(18);
    column->addWidget(cards_);

    footer_ = new FooterView();
    column->addSpacing(4);
    column->addWidget(footer_);
    column->addStretch(1);

    scroll_->setWidget(column_);
    // The column paints nothing itself; the window's background shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);

    connect(&store_, &DiskStore::disksChanged, this, [this] {
        rebuildDisks();
        updateState();
        if (environment_("QWK_SCROLL_TO_END") == std::optional<std::string>("1"))
            QTimer::singleShot(0, this, [this] { scrollToFooter(); });
    });
    connect(&store_, &DiskStore::disksUpdated, this, [this](const QStringList& names) {
        updateDisks(names);
        updateState();
    });
    connect(&store_, &DiskStore::isScanningChanged, this, &ContentView::updateState);
    connect(&store_, &DiskStore::isSlowChanged, this, &ContentView::updateState);
    rebuildDisks();
    updateState();
}

QWidget* ContentView::makeHeader() {
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* title = new TextLabel(L10n::text("app.name"), QWFont::title());
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    auto* lead = new TextLabel(L10n::text("app.lead"), QWFont::secondary(), QWColor::secondaryText);
    lead->setObjectName(QStringLiteral("lead"));
    texts->addWidget(lead);
    row->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    copyButton_ = QWQuietButtonStyle::make(
        AccessKeys::mark(localized("button.copyReport"), QLatin1Char('c')));
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->setToolTip(localized("button.copyReport.help"));
    connect(copyButton_, &QPushButton::clicked, this, &ContentView::copyPressed);
    buttons->addWidget(copyButton_, 0, Qt::AlignVCenter);
    rescanButton_ =
        QWButtonStyle::make(AccessKeys::mark(localized("button.rescan"), QLatin1Char('a')));
    rescanButton_->setObjectName(QStringLiteral("rescanButton"));
    connect(rescanButton_, &QPushButton::clicked, this, [this] { store_.rescan(); });
    buttons->addWidget(rescanButton_, 0, Qt::AlignVCenter);
    row->addLayout(buttons);
    row->setAlignment(buttons, Qt::AlignTop);
    return header;
}

void ContentView::copyPressed() {
    store_.copyReport();
    justCopied_ = true;
    updateCopyLabel();
    // Every press has its own reset; a later press does not postpone an earlier one.
    QTimer::singleShot(copiedResetAfter_, this, [this] {
        justCopied_ = false;
        updateCopyLabel();
    });
}

void ContentView::updateCopyLabel() {
    copyButton_->setText(
        AccessKeys::mark(justCopied_ ? localized("button.copied") : localized("button.copyReport"),
                         QLatin1Char('c')));
    copyButton_->updateGeometry();
}

void ContentView::rebuildDisks() {
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<DiskInfo>& disks = store_.disks();
    pendingCards_.assign(disks.begin(), disks.end());
    // A card with its plots takes milliseconds to build and lay out, and a long list would hold
    // the window's first picture of them for all of them. The cards that fill the visible area
    // come first; the rest follow once that picture is painted. A view nobody sees yet builds
    // them all at once.
    if (isVisible()) {
        fillVisibleArea();
    } else {
        while (!pendingCards_.empty()) buildNextCard();
    }
    if (!pendingCards_.empty()) {
        // The first picture of any card built so far, wherever the column is scrolled to (the
        // cards reach the bottom of the visible area, so one of them is in it); not a clock,
        // which on a loaded machine can run out before that picture and put every card in its
        // way.
        for (int i = 0; i < cardsLayout_->count(); ++i)
            cardsLayout_->itemAt(i)->widget()->installEventFilter(this);
        // A window that is not on screen (minimised at start) paints nothing until it is shown
        // again: it gets its cards after a moment all the same.
        const QWindow* window = this->window()->windowHandle();
        if (!window || !window->isExposed())
            QTimer::singleShot(kPendingCardsAtLatest, this, [this] { finishCards(); });
    }
    if (disks.size() >= 2) summary_->setDisks(disks);
    updateTabOrder();
}

void ContentView::updateDisks(const QStringList& names) {
    // Every card built first, so that each listed disk has its card at its own place.
    finishCards();
    const auto named = [&](const DiskInfo& disk) {
        return names.contains(QString::fromStdString(disk.bsdName));
    };
    QWidget* focus = QApplication::focusWidget();
    int focusPlace = -1;
    for (int i = cardsLayout_->count() - 1; i >= 0; --i) {
        auto* card = static_cast<DiskCard*>(cardsLayout_->itemAt(i)->widget());
        if (!named(card->disk())) continue;
        if (focus && card->isAncestorOf(focus)) focusPlace = i;
        QLayoutItem* item = cardsLayout_->takeAt(i);
        delete item->widget();
        delete item;
    }
    // The cards left are the other disks, in list order; each new card goes in at its disk's
    // place, which the cards before it already hold.
    const std::vector<DiskInfo>& disks = store_.disks();
    for (std::size_t i = 0; i < disks.size(); ++i) {
        if (!named(disks[i])) continue;
        auto* card = new DiskCard(disks[i], selfTests_);
        cardsLayout_->insertWidget(int(i), card);
        if (cards_->isVisible()) card->show();
    }
    // The summary's rows are made anew; a row with the focus hands it to the row in its place.
    int rowPlace = -1;
    const QList<SummaryRow*> rows = summary_->findChildren<SummaryRow*>();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->hasFocus()) rowPlace = i;
    if (disks.size() >= 2) summary_->setDisks(disks);
    updateTabOrder();
    if (rowPlace >= 0) {
        const QList<SummaryRow*> now = summary_->findChildren<SummaryRow*>();
        if (disks.size() >= 2 && !now.isEmpty())
            now[std::min(rowPlace, int(now.size()) - 1)]->setFocus(Qt::OtherFocusReason);
        else
            rescanButton_->setFocus(Qt::OtherFocusReason);
    }
    if (focusPlace < 0) return;
    // The focus was in a card that went: it goes to the card now in that place (the disk's new
    // card, or the next one), else the one above, so Tab and a screen reader go on from there
    // rather than from the top of the window.
    if (cardsLayout_->count() == 0) {
        rescanButton_->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* card = cardsLayout_->itemAt(std::min(focusPlace, cardsLayout_->count() - 1))->widget();
    if (auto* title = card->findChild<QWidget*>(QStringLiteral("diskTitle")))
        title->setFocus(Qt::OtherFocusReason);
}

DiskCard* ContentView::buildNextCard() {
    auto* card = new DiskCard(pendingCards_.front(), selfTests_);
    pendingCards_.pop_front();
    cardsLayout_->addWidget(card);
    // A layout shows what joins a visible widget only on the next turn of the event loop, and
    // until then lays it out as absent.
    if (cards_->isVisible()) card->show();
    return card;
}

int ContentView::cardsWidth() const {
    const QMargins margins = column_->layout()->contentsMargins();
    return std::max(1, scroll_->viewport()->width() - margins.left() - margins.right());
}

int ContentView::builtCardsHeight(int width) const {
    int height = 0;
    for (int i = 0; i < cardsLayout_->count(); ++i)
        height +=
            cardsLayout_->itemAt(i)->widget()->heightForWidth(width) + cardsLayout_->spacing();
    return height;
}

void ContentView::fillVisibleArea() {
    if (pendingCards_.empty()) return;
    // The header and summary above the cards are left out: a card too many, never one too few.
    const int bottom = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height();
    const int width = cardsWidth();
    int height = builtCardsHeight(width);
    while (!pendingCards_.empty() && height < bottom)
        height += buildNextCard()->heightForWidth(width) + cardsLayout_->spacing();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        for (int i = 0; i < cardsLayout_->count(); ++i)
            cardsLayout_->itemAt(i)->widget()->removeEventFilter(this);
        // After the painted picture is on screen, not inside its paint.
        QTimer::singleShot(0, this, [this] { finishCards(); });
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window made taller before the rest of the cards are built shows no gap below the first.
    fillVisibleArea();
}

void ContentView::finishCards() {
    if (pendingCards_.empty()) return;
    while (!pendingCards_.empty()) buildNextCard();
    updateTabOrder();
    // Lays the column out at once, so whoever asked for the cards finds them where they end up
    // and the scroll range already covers them: the cards' box, then the column, then the
    // scroll area's answer to the column's new size.
    cardsLayout_->activate();
    column_->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void ContentView::updateTabOrder() {
    // Cards and summary rows are made after the footer, so the focus chain would visit them
    // last; Tab follows the reading order instead.
    QList<QWidget*> order = {copyButton_, rescanButton_};
    for (QAbstractButton* row : summary_->findChildren<QAbstractButton*>()) order.append(row);
    for (int i = 0; i < cardsLayout_->count(); ++i)
        if (QWidget* card = cardsLayout_->itemAt(i)->widget())
            for (QWidget* widget : card->findChildren<QWidget*>())
                if (widget->focusPolicy() & Qt::TabFocus) order.append(widget);
    for (QAbstractButton* button : footer_->findChildren<QAbstractButton*>()) order.append(button);
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void ContentView::updateState() {
    const bool hasDisks = !store_.disks().empty();
    const bool scanning = store_.isScanning();
    summary_->setVisible(store_.disks().size() >= 2);
    emptyNotice_->setVisible(!hasDisks && !scanning);
    scanningNotice_->setVisible(!hasDisks && scanning);
    scanningText_->setText(store_.isSlow() ? localized("scan.slow") : localized("scan.running"));
    busy_->setAccessibleName(store_.isSlow() ? localized("scan.slow") : localized("scan.running"));
    cards_->setVisible(hasDisks);
    copyButton_->setEnabled(hasDisks && !scanning);
    // A disabled button gives its focus to the next one, a button inside a card that is about
    // to be rebuilt; a rescan asked for by keyboard ends with the focus back where it began.
    if (scanning && rescanButton_->hasFocus()) refocusRescan_ = true;
    rescanButton_->setEnabled(!scanning);
    if (!scanning && refocusRescan_) {
        refocusRescan_ = false;
        rescanButton_->setFocus(Qt::OtherFocusReason);
    }
}

void ContentView::scrollToCard(const QString& id, bool animated) {
    finishCards();
    auto* card = cards_->findChild<QWidget*>(QStringLiteral("card-") + id);
    if (!card) return;
    column_->layout()->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = std::min(bar->maximum(), card->mapTo(column_, QPoint(0, 0)).y());
    if (!animated) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int ContentView::preferredHeight() const {
    column_->layout()->activate();
    const int laidOut = column_->layout()->totalHeightForWidth(width());
    if (pendingCards_.empty() || cardsLayout_->count() == 0) return laidOut;
    // Cards not built yet count as tall as the built ones are on average.
    const int average = builtCardsHeight(cardsWidth()) / cardsLayout_->count();
    return laidOut + average * int(pendingCards_.size());
}

void ContentView::scrollToFooter() {
    finishCards();
    column_->layout()->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int footerBottom = footer_->mapTo(column_, QPoint(0, footer_->height())).y();
    bar->setValue(std::clamp(footerBottom - scroll_->viewport()->height(), 0, bar->maximum()));
}

}  // namespace quenwick
