/*
 * Tests how AlertPresenter chooses between a window-modal sheet on a window and an
 * application-modal dialog. ModalRecorder replaces AlertPresenter::modalRunner, so the blocking
 * path returns at once instead of waiting for a user. The tests expect a sheet on the active
 * window and the runner in the other cases: no window, only a minimised one, or a window that
 * already shows a sheet. In each case the completion gets the clicked button, and the box is gone
 * once flushDeletes has run the deferred deletions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/alert_presenter.h"
#include "app_test_support.h"

namespace quenwick {
namespace {

using testing::waitFor;

// Replaces the application-modal run, which would block the test, with one that records the box
// and chooses a button the way a user would.
class ModalRecorder {
  public:
    // saved_ is taken in the initializer list, before the body installs the recorder, so the
    // destructor puts back whatever runner was installed before, not a default.
    ModalRecorder() : saved_(AlertPresenter::modalRunner()) {
        // Clicking the first button stands in for the user. The tests expect the completion to
        // have run by the time show returns on this path, and they check that through runs and the
        // completion's own counters.
        AlertPresenter::modalRunner() = [this](QMessageBox& box) {
            ++runs;
            modality = box.windowModality();
            parent = box.parentWidget();
            // A box with no buttons is left unclicked, because calling first() on an empty list
            // would be undefined.
            if (!box.buttons().isEmpty()) box.buttons().first()->click();
        };
    }
    ~ModalRecorder() { AlertPresenter::modalRunner() = saved_; }
    // Copying is deleted because each copy would restore saved_ when destroyed, and the installed
    // lambda captures only the original object's this.
    ModalRecorder(const ModalRecorder&) = delete;
    ModalRecorder& operator=(const ModalRecorder&) = delete;

    // Read after show: runs stays 0 when a sheet was used, and modality and parent are recorded as
    // the box had them when it reached the runner.
    int runs = 0;
    Qt::WindowModality modality = Qt::NonModal;
    // A QPointer reads as null if the recorded parent has since been deleted, so a later check
    // cannot touch a dangling widget.
    QPointer<QWidget> parent;

  private:
    AlertPresenter::ModalRunner saved_;
};

// The box is made without a parent, so the presenter alone decides where it goes. The recorder
// clicks "First", so the tests click "Second" to tell the real choice apart from the default.
QMessageBox* makeBox(const QString& text) {
    auto* box = new QMessageBox();
    box->setText(text);
    box->addButton(QStringLiteral("First"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Second"), QMessageBox::RejectRole);
    return box;
}

// Returns null when no button has that text or when the button is not a QPushButton.
QPushButton* buttonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

// deleteLater only posts a DeferredDelete event. Sending those events now lets a test see its
// QPointer go null without running an event loop.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits until the window is active, because the tests rely on the active window being the one that
// takes the sheet.
struct ShownWindow {
    ShownWindow() {
        window.resize(480, 360);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QMainWindow window;
};

TEST(AlertPresenter, ActiveWindowGetsASheetAndTheCompletionSeesTheChosenButton) {
    ShownWindow shown;
    ModalRecorder modal;
    QAbstractButton* chosen = nullptr;
    int completions = 0;
    QPointer<QMessageBox> box = makeBox(QStringLiteral("sheet"));
    AlertPresenter::show(box, [&](QAbstractButton* clicked) {
        chosen = clicked;
        ++completions;
    });

    // No runner call means the sheet path was taken.
    EXPECT_EQ(modal.runs, 0);
    ASSERT_FALSE(box.isNull());
    // A sheet is its own window, parented to the main window and modal only to it.
    EXPECT_EQ(box->parentWidget(), &shown.window);
    EXPECT_TRUE(box->isWindow());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(AlertPresenter::showsSheet(shown.window));
    EXPECT_EQ(completions, 0) << "the sheet is still open";

    QPushButton* second = buttonNamed(*box, QStringLiteral("Second"));
    ASSERT_NE(second, nullptr);
    // The completion must get Second, not the First that the recorder would have clicked.
    second->click();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(chosen, second);
    flushDeletes();
    // After the click and the flush, the box has been deleted, and the window no longer counts as
    // showing a sheet.
    EXPECT_TRUE(box.isNull()) << "the presenter owns the box and deletes it when done";
    EXPECT_FALSE(AlertPresenter::showsSheet(shown.window));
}

TEST(AlertPresenter, AWindowThatAlreadyShowsASheetGetsAnApplicationModalDialog) {
    ShownWindow shown;
    ModalRecorder modal;
    QPointer<QMessageBox> first = makeBox(QStringLiteral("first"));
    AlertPresenter::show(first, [](QAbstractButton*) {});
    ASSERT_EQ(modal.runs, 0);
    ASSERT_TRUE(first->isVisible());
    // The first sheet may now be the active window; it stands for the window it covers.
    waitFor([] { return QApplication::activeWindow() != nullptr; }, 200);

    QAbstractButton* chosen = nullptr;
    QPointer<QMessageBox> second = makeBox(QStringLiteral("second"));
    // The raw pointer keeps the address so that a null QPointer below means the box was deleted,
    // not that it was never made.
    QMessageBox* secondRaw = second;
    AlertPresenter::show(second, [&](QAbstractButton* clicked) { chosen = clicked; });

    // The first sheet still covers the window, so the second box goes to the runner, which clicks
    // its First button before show returns.
    EXPECT_EQ(modal.runs, 1);
    EXPECT_EQ(modal.modality, Qt::ApplicationModal);
    EXPECT_NE(chosen, nullptr) << "the completion runs with the button chosen in the dialog";
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_NE(secondRaw, nullptr);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible()) << "the first sheet is left alone";
    // Closes the first sheet with its own button so that its completion runs and it is deleted
    // while the window still exists.
    first->buttons().first()->click();
    flushDeletes();
}

TEST(AlertPresenter, NoWindowMeansAnApplicationModalDialog) {
    // Windows from earlier tests may still be closing; the test waits until no top-level widget is
    // visible, so chooseWindow has nothing to pick.
    ASSERT_TRUE(waitFor([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) return false;
        }
        return true;
    }));
    EXPECT_EQ(AlertPresenter::chooseWindow(), nullptr);
    ModalRecorder modal;
    int completions = 0;
    AlertPresenter::show(makeBox(QStringLiteral("alone")),
                         [&](QAbstractButton*) { ++completions; });
    EXPECT_EQ(modal.runs, 1);
    EXPECT_EQ(modal.modality, Qt::ApplicationModal);
    // With no window to attach to, the dialog reaches the runner without a parent.
    EXPECT_TRUE(modal.parent.isNull());
    EXPECT_EQ(completions, 1);
    flushDeletes();
}

TEST(AlertPresenter, AMinimisedWindowIsNoPlaceForASheet) {
    QMainWindow window;
    window.resize(480, 360);
    window.showMinimized();
    // The window is visible but minimised; chooseWindow rejects it, so the box takes the
    // application-modal path.
    ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.isMinimized(); }));
    EXPECT_EQ(AlertPresenter::chooseWindow(), nullptr);
    ModalRecorder modal;
    AlertPresenter::show(makeBox(QStringLiteral("minimised")), [](QAbstractButton*) {});
    EXPECT_EQ(modal.runs, 1);
    EXPECT_EQ(modal.modality, Qt::ApplicationModal);
    flushDeletes();
}

TEST(AlertPresenter, WithoutAnActiveWindowTheMainWindowComesFirstThenAnyNormalWindow) {
    QDialog dialog;
    dialog.show();
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    QWidget plain;
    plain.show();
    QWidget later;
    later.show();
    QMainWindow main;
    main.show();
    QMainWindow front;
    // Shown last, so it is the one the platform activates; minimised, it cannot take a sheet.
    front.showMinimized();
    ASSERT_TRUE(waitFor([&] { return front.isVisible() && main.isVisible(); }));
    // main is preferred over the plain widgets shown before it. front is skipped because it is
    // minimised, even though it was shown last.
    EXPECT_EQ(AlertPresenter::chooseWindow(), &main);

    main.showMinimized();
    EXPECT_EQ(AlertPresenter::chooseWindow(), &plain) << "the first normal window, in window order";

    plain.showMinimized();
    later.showMinimized();
    // Only the dialog and the Qt::Tool widget are left unminimised, and neither is chosen.
    EXPECT_EQ(AlertPresenter::chooseWindow(), nullptr) << "dialogs and tool windows take no sheet";
}

}  // namespace
}  // namespace quenwick
