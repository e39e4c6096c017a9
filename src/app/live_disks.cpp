/*
 * Gathers the source's event batches into a waiting set of disk names and restarts a single-shot
 * quiet timer on each, capped so the gathering never exceeds kAtMost from its first event; when
 * the timer fires, DiskStore looks again at those disks, or at all of them after a loss.
 */
#include "app/live_disks.h"

#include <QSocketNotifier>
#include <algorithm>

#include "app/disk_store.h"

namespace quenwick {

LiveDisks::LiveDisks(DiskStore& store, std::unique_ptr<platform::DiskEventSource> source,
                     QObject* parent)
    : QObject(parent), store_(store), source_(std::move(source)) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &LiveDisks::lookAgain);
    // With no source or a negative descriptor no notifier exists, so isListening stays false.
    if (!source_ || source_->descriptor() < 0) return;
    notifier_ = new QSocketNotifier(source_->descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LiveDisks::readEvents);
}

LiveDisks::~LiveDisks() = default;

void LiveDisks::readEvents() {
    const platform::DiskEventBatch batch = source_->take();
    if (batch.events.empty() && !batch.lost) return;
    if (waiting_.empty() && !lost_) firstWaiting_.start();
    for (const platform::DiskEvent& event : batch.events) waiting_.insert(event.name);
    lost_ = lost_ || batch.lost;
    const auto waited = std::chrono::milliseconds(firstWaiting_.elapsed());
    // First event at 0 ms and another at 700 ms: 100 ms are left, so the timer fires at 800, not
    // at 950.
    const auto left = std::max(std::chrono::milliseconds(0), kAtMost - waited);
    quiet_.start(std::min(kQuiet, left));
}

void LiveDisks::lookAgain() {
    // Events were dropped: which disks they named is unknown, so all are looked at.
    if (lost_) {
        store_.rescan();
    } else {
        store_.rescanDisks(waiting_);
    }
    waiting_.clear();
    lost_ = false;
}

}  // namespace quenwick
