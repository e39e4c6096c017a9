// A disk card's self-test block: the tests the disk offers with their durations and a button to
// start each, or, while one runs, how far it has come, the time left and a Stop button. It
// follows the SelfTestController in place, so a look at the progress moves the bar without
// building the card again and the keyboard focus stays on Stop.
#pragma once

#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <string>

#include "core/health/self_test_facts.h"
#include "core/records/models.h"

namespace quenwick {

class QWButton;
class SelfTestController;
class TextLabel;

// The bar of a running test, drawn as the card's gauges are; a real progress bar to assistive
// technology, with its value and the progress in words.
class SelfTestBar : public QProgressBar {
    Q_OBJECT

  public:
    explicit SelfTestBar(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class SelfTestPanel : public QWidget {
    Q_OBJECT

  public:
    // Asks whether to start: the question, the explanation; true to go ahead.
    using Confirm =
        std::function<bool(QWidget* parent, const std::string& title, const std::string& body)>;

    // Whether a card shows the block: the disk offers self-tests, or one is followed.
    static bool wanted(const DiskInfo& disk, const SelfTestController& controller);

    SelfTestPanel(const DiskInfo& disk, SelfTestController& controller, QWidget* parent = nullptr);

    // The confirmation every start asks first; a modal question by default.
    static void setConfirm(Confirm confirm);

  private:
    void refresh();
    void updateProgress();
    void ask(SelfTestRunKind kind);

    std::string name_;
    std::string title_;
    SelfTestFacts facts_;
    SelfTestController& controller_;
    QWidget* offer_ = nullptr;
    QWButton* shortButton_ = nullptr;
    QWButton* extendedButton_ = nullptr;
    QWidget* running_ = nullptr;
    TextLabel* runningTitle_ = nullptr;
    SelfTestBar* bar_ = nullptr;
    TextLabel* progressText_ = nullptr;
    QWButton* stopButton_ = nullptr;
    TextLabel* waiting_ = nullptr;
    TextLabel* message_ = nullptr;
};

}  // namespace quenwick
