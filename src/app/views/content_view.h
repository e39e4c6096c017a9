// The main window's content: header, summary, notices, one card per disk and the footer, in one
// scrolling column that follows the disk store.
#pragma once

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/records/models.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenwick {

class DiskCard;
class DiskStore;
class QWButton;
class SelfTestController;
class SummaryGrid;
class FooterView;
class TextLabel;

class ContentView : public QWidget {
    Q_OBJECT

  public:
    // Looks up a development variable; absent when the development switch is off.
    using Environment = std::function<std::optional<std::string>(const char*)>;

    explicit ContentView(DiskStore& store, QWidget* parent = nullptr);

    bool justCopied() const { return justCopied_; }
    // Brings the disk's card to the top of the visible area.
    void scrollToCard(const QString& id, bool animated = true);
    // Aligns the footer with the bottom of the visible area.
    void scrollToFooter();
    // The height that shows the whole column without scrolling, at the current width.
    int preferredHeight() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // Starts, stops and follows the disks' self-tests for the cards.
    SelfTestController* selfTests() const { return selfTests_; }
    // Whether cards below the visible area are still to be built (for a moment after a scan).
    bool hasPendingCards() const { return !pendingCards_.empty(); }

    // Seams for tests.
    void setCopiedResetAfter(std::chrono::milliseconds after) { copiedResetAfter_ = after; }
    void setEnvironment(Environment environment) { environment_ = std::move(environment); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // When the cards below the visible area are built in a window that is not on screen.
    static constexpr std::chrono::milliseconds kPendingCardsAtLatest{250};

    QWidget* makeHeader();
    // Builds the next card waiting, at the end of the column.
    DiskCard* buildNextCard();
    // Builds waiting cards until the built ones reach the bottom of the visible area.
    void fillVisibleArea();
    // Builds every card still waiting and lays the column out.
    void finishCards();
    int cardsWidth() const;
    // The built cards' heights at `width`, each with the spacing below it.
    int builtCardsHeight(int width) const;
    void copyPressed();
    void rebuildDisks();
    // Replaces, drops or adds the cards of the named disks only; the other cards stay as they
    // are, and the focus in a card that goes moves to the card in its place.
    void updateDisks(const QStringList& names);
    void updateTabOrder();
    void updateState();
    void updateCopyLabel();

    DiskStore& store_;
    SelfTestController* selfTests_ = nullptr;
    bool justCopied_ = false;
    bool refocusRescan_ = false;
    std::chrono::milliseconds copiedResetAfter_{2000};
    Environment environment_;

    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QWButton* copyButton_ = nullptr;
    QWButton* rescanButton_ = nullptr;
    SummaryGrid* summary_ = nullptr;
    TextLabel* emptyNotice_ = nullptr;
    QWidget* scanningNotice_ = nullptr;
    TextLabel* scanningText_ = nullptr;
    QWidget* busy_ = nullptr;
    QWidget* cards_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    std::deque<DiskInfo> pendingCards_;
    FooterView* footer_ = nullptr;
};

}  // namespace quenwick
