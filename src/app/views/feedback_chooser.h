// The feedback window's content: the page on which the user picks how to send, and the page
// with the recipient, subject and body to copy into a web mail service by hand.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/output/feedback_report.h"

class QVBoxLayout;

namespace quenwick {

class QWButton;

class FeedbackChooser : public QWidget {
    Q_OBJECT

  public:
    // What the content reaches outside itself; tests put recorders here.
    struct Seams {
        std::function<void(const QString&)> clipboard;
        std::function<bool(const FeedbackReport::Environment&)> openMailApp;
        // A development variable; absent when the development switch is off.
        std::function<std::optional<std::string>(const char*)> environment;
        std::chrono::milliseconds switchDelay{1000};

        static Seams system();
    };

    static constexpr int contentWidth = 620;
    static constexpr int padding = 24;
    static constexpr int bodyBoxHeight = 220;

    FeedbackChooser(FeedbackReport::Environment env, FeedbackReport::Step step,
                    std::function<void()> onClose, Seams seams = Seams::system(),
                    QWidget* parent = nullptr);

    const FeedbackReport::Environment& env() const { return env_; }
    FeedbackReport::Step step() const { return step_; }
    std::optional<FeedbackReport::Field> copied() const { return copied_; }

    // Moves to another page; `finished` closes the window instead.
    void setStep(FeedbackReport::Step step);
    // What the choice buttons, the copy buttons and "choose again" do.
    void choose(FeedbackReport::Method method);
    void copy(FeedbackReport::Field field);
    void chooseAgain();

  signals:
    // The page changed and with it the size the content needs.
    void pageChanged();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildPage();
    void fitToContent();
    void setCopied(std::optional<FeedbackReport::Field> field);
    void updateCopyLabels();
    QWidget* chooseView();
    QWidget* browserView(bool mailAppFailed);
    QWidget* choiceButton(FeedbackReport::Method method);
    QWidget* fieldRow(FeedbackReport::Field field);
    QWidget* closeRow(bool withChooseAgain);

    FeedbackReport::Environment env_;
    FeedbackReport::Step step_;
    std::optional<FeedbackReport::Field> copied_;
    std::function<void()> onClose_;
    Seams seams_;
    bool switchArmed_ = false;

    QVBoxLayout* layout_ = nullptr;
    QWidget* page_ = nullptr;
    std::array<QWButton*, 3> copyButtons_{};
};

}  // namespace quenwick
