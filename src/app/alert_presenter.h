// Shows an alert on the window the user is looking at: as a window-modal sheet when a window can
// take one, as an application-modal dialog otherwise.
#pragma once

#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace quenwick::AlertPresenter {

// Called once with the button the user chose (null when the alert closed without one).
using Completion = std::function<void(QAbstractButton* clicked)>;
// Runs a box application-modally and returns when it is closed; QDialog::exec() unless a test
// replaces it, since exec() would block a test.
using ModalRunner = std::function<void(QMessageBox& box)>;

// Takes ownership of `box` and deletes it after the completion has run. Main thread only.
void show(QMessageBox* box, Completion completion);

// The window a sheet would be attached to: the active window, else the main window, else the
// first visible, not minimised top-level window of normal kind. A dialog shown as a sheet stands
// for the window it is attached to. Null when there is none.
QWidget* chooseWindow();
// True when the window already shows a window-modal dialog, so a second sheet would stack.
bool showsSheet(const QWidget& window);

ModalRunner& modalRunner();

}  // namespace quenwick::AlertPresenter
