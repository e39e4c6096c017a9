// Follows disks as they are plugged in, pulled out or changed while the window is open: the
// kernel's uevents for whole disks, gathered for a moment (a USB disk sends several as its
// bridge, its SCSI device, its disk and its partitions appear), then only those disks looked
// at again.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "platform/disk_events.h"

class QSocketNotifier;

namespace quenwick {

class DiskStore;

class LiveDisks : public QObject {
    Q_OBJECT

  public:
    // The quiet time after the last event before the disks are looked at, and the longest a
    // stream of events holds them back; the look itself then takes its own time (the helper,
    // a disk's answer). Together under the two seconds a person waits for a card.
    static constexpr std::chrono::milliseconds kQuiet{250};
    static constexpr std::chrono::milliseconds kAtMost{800};

    // Without a source (no netlink socket) nothing is followed; Rescan still works.
    LiveDisks(DiskStore& store, std::unique_ptr<platform::DiskEventSource> source,
              QObject* parent = nullptr);
    ~LiveDisks() override;

    bool isListening() const { return notifier_ != nullptr; }

  private:
    void readEvents();
    void lookAgain();

    DiskStore& store_;
    std::unique_ptr<platform::DiskEventSource> source_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer quiet_;
    QElapsedTimer firstWaiting_;
    std::set<std::string> waiting_;
    bool lost_ = false;
};

}  // namespace quenwick
