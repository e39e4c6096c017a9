/*
 * Keeps at most one feedback window alive at a time. show notes the active window's screen, closes
 * any chooser already shown, and builds a new FeedbackChooser as a top-level window that deletes
 * itself on close. It then centres the window and watches it through this object's event filter.
 * window_ is a QPointer, so it also turns null if the chooser is destroyed by other means. The
 * filter clears window_ when the user closes the window, and on each resize it moves the window up
 * so its frame stays on the screen's available area.
 */
#include "app/views/feedback_window.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "app/theme/theme_palette.h"
#include "app/views/accessibility.h"
#include "app/window_hook.h"
#include "core/text/l10n.h"

namespace quenwick {

FeedbackWindow& FeedbackWindow::shared() {
    // Never destroyed: it must outlive every window it shows, up to the end of the process.
    static FeedbackWindow* instance = new FeedbackWindow();
    return *instance;
}

// Example: available y 25, height 875 (bottom 900). A frame at y 600, 400 high, would reach 1000,
// so top becomes 500. A frame at y 10 passes the first test, is above 25, and becomes min(25, 500)
// = 25. A frame 1000 high gets -100 from the first test, and min(25, -100) keeps -100.
int FeedbackWindow::keptOnScreenTop(const QRect& available, const QRect& frame) {
    const int height = frame.height();
    const int availableBottom = available.y() + available.height();
    int top = frame.y();
    if (top + height > availableBottom) top = availableBottom - height;
    if (top < available.y()) top = std::min(available.y(), availableBottom - height);
    return top;
}

// The centre is taken from a QRectF so halves survive until the final cast, which truncates toward
// zero. Example: available (0, 25, 1440×875) has centre (720, 462.5); a 620×400 window gets (410,
// 262).
QPoint FeedbackWindow::centredOn(const QRect& available, const QSize& size) {
    const QPointF centre = QRectF(available).center();
    return QPoint(static_cast<int>(centre.x() - size.width() * 0.5),
                  static_cast<int>(centre.y() - size.height() * 0.5));
}

void FeedbackWindow::show(const FeedbackReport::Environment& env, FeedbackReport::Step startAt) {
    // The screen the user is working on, asked before the old window goes away.
    QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : nullptr;
    closeWindow();
    Accessibility::install();

    // The close callback holds a guarded pointer and acts only while a window is still held, so a
    // late call after the window was replaced or closed does nothing.
    QPointer<FeedbackWindow> self(this);
    // Seams are passed by value, so each chooser keeps the seams as they are now; replacing
    // seams() later affects only windows shown afterwards.
    auto* window = new FeedbackChooser(
        env, startAt,
        [self] {
            if (self && self->window_) self->closeWindow();
        },
        seams_);
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(L10n::text("feedback.window.title")));
    ThemePalette::follow(window);

    // With no active window, the primary screen is used; with no screen at all, the window keeps
    // its default position.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) window->move(centredOn(screen->availableGeometry(), window->size()));
    WindowHook::install(window, WindowHook::feedbackWindowIdFileKey);

    // Stored before the filter is installed and the window shown, so the filter recognises the
    // first resize and close events as this window's.
    window_ = window;
    window->installEventFilter(this);
    window->show();
    window->raise();
    window->activateWindow();
}

void FeedbackWindow::closeWindow() {
    FeedbackChooser* window = window_;
    // Nothing shown means nothing to do, so show can call this unconditionally.
    if (!window) return;
    window_ = nullptr;
    // Unwatched first, so this window's closing is not taken for the user closing the current one.
    window->removeEventFilter(this);
    // WA_DeleteOnClose, set in show, makes this close delete the chooser; window_ was already
    // cleared above.
    window->close();
}

bool FeedbackWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close) {
            window_ = nullptr;  // closed by the user: title-bar button or the close command
        } else if (event->type() == QEvent::Resize) {
            // Pages change the window's size, and each resize checks the frame against its screen
            // again.
            keepOnScreen();
        }
    }
    // Events are passed on unchanged; the filter only observes them.
    return QObject::eventFilter(watched, event);
}

void FeedbackWindow::keepOnScreen() {
    // Resizes while no window is held or while it is hidden are ignored.
    if (!window_ || !window_->isVisible()) return;
    QScreen* screen = window_->screen();
    if (!screen) return;
    const QRect frame = window_->frameGeometry();
    const int top = keptOnScreenTop(screen->availableGeometry(), frame);
    // Only the vertical position is corrected and x is kept; no move is issued when the top is
    // already right.
    if (top != frame.y()) window_->move(frame.x(), top);
}

}  // namespace quenwick
