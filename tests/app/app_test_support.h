// Helpers shared by the window tests: a scan the test controls and ways to wait for the UI.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <libintl.h>

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "app/disk_store.h"
#include "core/records/models.h"
#include "core/text/l10n.h"

namespace quenwick::testing {

// A scan that blocks its worker thread until the test hands it a result.
class ControlledScan {
  public:
    DiskStore::ScanFunction function() {
        return [this](const std::optional<HistoryStore>&) {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return result_.has_value(); });
            std::vector<DiskInfo> result = std::move(*result_);
            result_.reset();
            return result;
        };
    }
    void release(std::vector<DiskInfo> disks) {
        std::lock_guard lock(mutex_);
        result_ = std::move(disks);
        changed_.notify_all();
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::vector<DiskInfo>> result_;
    int started_ = 0;
};

// Processes events until the condition holds or the time is up; returns the condition.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A store whose scans return the given disks at once, with no system description lookup.
inline void makeQuiet(DiskStore& store) {
    store.setSystemDescriber([] { return std::string("Test System 1, Linux 6.1.0"); });
    store.setHistoryStoreProvider([] { return std::optional<HistoryStore>(); });
}

// Switches the texts and the preferred language for the scope's duration.
class LanguageScope {
  public:
    explicit LanguageScope(const char* code) {
        L10n::initialize();
        const char* saved = std::getenv("LANGUAGE");
        saved_ = saved ? saved : "";
        setenv("LANGUAGE", code, 1);
        // gettext caches translations by message locale; this tells it the environment changed.
        textdomain(textdomain(nullptr));
    }
    ~LanguageScope() {
        setenv("LANGUAGE", saved_.c_str(), 1);
        textdomain(textdomain(nullptr));
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    std::string saved_;
};

inline int colorDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The ink of a text drawn on a plain background: the pixel in the area that differs most from
// the background. Antialiased edges blend; the core of a glyph carries the text's own colour.
inline QColor inkColor(const QImage& image, const QRect& area, const QColor& background) {
    QColor ink = background;
    int farthest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = colorDistance(pixel, background);
            if (distance > farthest) {
                farthest = distance;
                ink = pixel;
            }
        }
    return ink;
}

inline DiskStore::ScanFunction returning(std::vector<DiskInfo> disks) {
    return [disks](const std::optional<HistoryStore>&) { return disks; };
}

}  // namespace quenwick::testing
