#include "app/alert_presenter.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace quenwick::AlertPresenter {

namespace {

bool isSheet(const QWidget& widget) {
    return qobject_cast<const QDialog*>(&widget) != nullptr && widget.isVisible() &&
           widget.windowModality() == Qt::WindowModal;
}

// A sheet is not a window of its own: what matters is the window it covers.
QWidget* underSheets(QWidget* window) {
    while (window != nullptr && isSheet(*window) && window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

bool isOnScreen(const QWidget& widget) {
    return widget.isWindow() && widget.isVisible() && !widget.isMinimized();
}

// A normal window, not a dialog, popup or tool window.
bool canBecomeMain(const QWidget& widget) {
    return isOnScreen(widget) && widget.windowType() == Qt::Window &&
           qobject_cast<const QDialog*>(&widget) == nullptr;
}

// Top-level widgets in the order their windows were made; topLevelWidgets() has no order.
QWidgetList topLevelsInOrder() {
    QWidgetList ordered;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        for (QWidget* widget : widgets) {
            if (widget->windowHandle() == window) ordered.append(widget);
        }
    }
    return ordered;
}

}  // namespace

ModalRunner& modalRunner() {
    static ModalRunner runner = [](QMessageBox& box) { box.exec(); };
    return runner;
}

bool showsSheet(const QWidget& window) {
    const auto dialogs = window.findChildren<QDialog*>();
    for (const QDialog* dialog : dialogs) {
        if (isSheet(*dialog)) return true;
    }
    return false;
}

QWidget* chooseWindow() {
    // A minimised window can stay the active one; it cannot take a sheet the user would see.
    QWidget* active = underSheets(QApplication::activeWindow());
    if (active != nullptr && isOnScreen(*active)) return active;
    const QWidgetList windows = topLevelsInOrder();
    for (QWidget* window : windows) {
        if (qobject_cast<QMainWindow*>(window) != nullptr && canBecomeMain(*window)) return window;
    }
    for (QWidget* window : windows) {
        if (canBecomeMain(*window)) return window;
    }
    return nullptr;
}

void show(QMessageBox* box, Completion completion) {
    QWidget* window = chooseWindow();
    if (window == nullptr || showsSheet(*window)) {
        // Parented to the window, if any, so the dialog is placed over it and dies with it.
        box->setParent(window, box->windowFlags());
        box->setWindowModality(Qt::ApplicationModal);
        modalRunner()(*box);
        if (completion) completion(box->clickedButton());
        box->deleteLater();
        return;
    }
    box->setParent(window, box->windowFlags());
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QDialog::finished, box, [box, completion = std::move(completion)] {
        if (completion) completion(box->clickedButton());
        box->deleteLater();
    });
    box->open();
}

}  // namespace quenwick::AlertPresenter
