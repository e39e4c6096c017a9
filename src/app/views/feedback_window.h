// The one feedback window of the process: shows the chooser for an environment, replaces any
// window already shown, and keeps itself on screen as it grows with its pages.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "app/views/feedback_chooser.h"
#include "core/output/feedback_report.h"

namespace quenwick {

class FeedbackWindow : public QObject {
    Q_OBJECT

  public:
    // Created on first use on the main thread; lives until the process ends.
    static FeedbackWindow& shared();

    // Closes the window shown, if any, and opens a new one at `startAt`.
    void show(const FeedbackReport::Environment& env, FeedbackReport::Step startAt);
    // The window shown now (it is the chooser itself), or null.
    FeedbackChooser* window() const { return window_; }

    // What new windows reach outside themselves; tests replace it.
    FeedbackChooser::Seams& seams() { return seams_; }

    // The top edge, in screen coordinates growing downwards, that keeps `frame` on the
    // available area: a window reaching below the bottom is pushed up, and one taller than
    // the area keeps its bottom edge on the area's bottom edge.
    static int keptOnScreenTop(const QRect& available, const QRect& frame);
    // The top-left corner that centres a window of `size` on `available`.
    static QPoint centredOn(const QRect& available, const QSize& size);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FeedbackWindow() = default;
    void closeWindow();
    void keepOnScreen();

    QPointer<FeedbackChooser> window_;
    FeedbackChooser::Seams seams_ = FeedbackChooser::Seams::system();
};

}  // namespace quenwick
