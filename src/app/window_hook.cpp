/*
 * Places top-level windows for development capture. install parents a ShowWatcher to the window
 * and filters its events; on the first Show it calls apply, which, when QWK_SCREEN is "builtin"
 * and an eDP, LVDS or DSI screen exists, centres the frame there, and then writes the native
 * window id to the file named by the variable under the given key. Every lookup goes through the
 * Environment, which processEnvironment routes through DevHooks, so with the development switch
 * off nothing happens.
 */
#include "app/window_hook.h"

#include <unistd.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <string>

#include "core/base/dev_hooks.h"
#include "core/base/file_io.h"

namespace quenwick::WindowHook {

namespace {

// Applies on the first show and then never again, whatever happens to the window later.
class ShowWatcher : public QObject {
  public:
    ShowWatcher(QWidget* window, const char* key, Environment environment)
        : QObject(window), key_(key), environment_(std::move(environment)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !applied_) {
            applied_ = true;
            // Done on the first Show only; hiding and showing the window again leaves its place
            // and the id file alone.
            apply(static_cast<QWidget*>(watched), key_, environment_);
        }
        // Returning false lets the Show event reach the window as usual.
        return false;
    }

  private:
    // Kept as a pointer, not copied: the key must outlive the window, as the inline constants do.
    const char* key_;
    Environment environment_;
    bool applied_ = false;
};

}  // namespace

Environment processEnvironment() {
    return [](const char* name) { return DevHooks::variable(name); };
}

QRect centredOnBuiltIn(const QRect& available, const QRect& frame) {
    // With an available area of 1920×1080 and a frame of 800×1200, the height is min(1040, 1200) =
    // 1040, the centre is (960, 540), and the result is 560, 20, 800×1040.
    const int height = std::min(available.height() - 40, frame.height());
    const QPointF centre = QRectF(available).center();
    return QRect(qRound(centre.x() - frame.width() / 2.0), qRound(centre.y() - height / 2.0),
                 frame.width(), height);
}

bool isBuiltInName(const QString& name) {
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) ||
           name.startsWith(QLatin1String("DSI"));
}

QScreen* builtInScreen() {
    for (QScreen* screen : QGuiApplication::screens())
        if (isBuiltInName(screen->name())) return screen;
    return nullptr;
}

bool writeWindowId(const std::string& path, unsigned long long id) {
    // replaceFileAtomically returns an error code; its negation is true only when no error was
    // set.
    return !replaceFileAtomically(path, std::to_string(id));
}

void apply(QWidget* window, const char* idFileKey, const Environment& environment) {
    if (environment("QWK_SCREEN") == std::optional<std::string>("builtin")) {
        if (QScreen* screen = builtInScreen()) {
            const QRect frame = window->frameGeometry();
            const QRect target = centredOnBuiltIn(screen->availableGeometry(), frame);
            // The frame is what was measured; the client area shrinks by the same amount.
            window->resize(window->width(), window->height() - (frame.height() - target.height()));
            window->move(target.topLeft());
        }
    }
    // An unset or empty variable writes no file.
    if (const auto path = environment(idFileKey); path && !path->empty())
        writeWindowId(*path, static_cast<unsigned long long>(window->winId()));
}

void install(QWidget* window, const char* idFileKey, Environment environment) {
    window->installEventFilter(new ShowWatcher(window, idFileKey, std::move(environment)));
}

}  // namespace quenwick::WindowHook
