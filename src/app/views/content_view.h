// The main window's content: header, summary, notices, one card per disk and the footer, in one
// scrolling column that follows the disk store.
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quenwick {

class DiskStore;
class QWButton;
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

    // Seams for tests.
    void setCopiedResetAfter(std::chrono::milliseconds after) { copiedResetAfter_ = after; }
    void setEnvironment(Environment environment) { environment_ = std::move(environment); }

  private:
    QWidget* makeHeader();
    void copyPressed();
    void rebuildDisks();
    void updateTabOrder();
    void updateState();
    void updateCopyLabel();

    DiskStore& store_;
    bool justCopied_ = false;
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
    FooterView* footer_ = nullptr;
};

}  // namespace quenwick
