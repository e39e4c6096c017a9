// The first-frame clock shared by the two first-frame programs. The launcher (bench/run) puts
// the wall-clock time just before exec into QWK_LAUNCH_TIME (seconds, as bash's
// $EPOCHREALTIME), so the figure includes loading the libraries and everything before main.
// Without it the clock starts at main. The first paint of any widget stops the clock; the
// program prints the milliseconds and ends at once.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace firstframe {

inline double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

inline double startSeconds() {
    static const double start = [] {
        if (const char* launch = std::getenv("QWK_LAUNCH_TIME")) {
            std::string text(launch);
            for (char& c : text) {
                if (c == ',') c = '.';  // $EPOCHREALTIME follows the decimal point of the locale
            }
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && *end == '\0') return value;
        }
        return nowSeconds();
    }();
    return start;
}

class Watch : public QObject {
  public:
    // With a class name, only the first paint of a widget of that class stops the clock.
    explicit Watch(QObject* parent, const char* className = nullptr)
        : QObject(parent), className_(className) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            (className_ == nullptr || watched->inherits(className_))) {
            done_ = true;
            // Printed after the paint handler has run, so the frame is complete.
            QTimer::singleShot(0, [] {
                std::printf("first_frame_ms %.1f\n", (nowSeconds() - startSeconds()) * 1000.0);
                std::fflush(stdout);
                // Tearing down (a scan may still be running) is not part of the figure.
                std::_Exit(0);
            });
        }
        return false;
    }

  private:
    const char* className_;
    bool done_ = false;
};

// Starts the clock (when not started by the launcher) and watches for the first paint. Call
// first thing in main, before the QApplication exists.
inline void start() {
    (void)startSeconds();
}

inline void watch(QApplication& app, const char* className = nullptr) {
    app.installEventFilter(new Watch(&app, className));
    // A window that never paints must not hang the measurement.
    QTimer::singleShot(30000, [] {
        std::printf("first_frame_ms timeout\n");
        std::fflush(stdout);
        QCoreApplication::exit(1);
    });
}

}  // namespace firstframe
