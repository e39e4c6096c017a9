// The application's model: the disks of the last scan and whether a scan is running or slow.
// Lives on the main thread; scans run on a worker thread and hand their result back.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/history/history_file.h"
#include "core/records/models.h"

namespace quenwick {

class DiskStore : public QObject {
    Q_OBJECT

  public:
    // Runs on a worker thread: finds the disks and attaches (and records) their history.
    using ScanFunction = std::function<std::vector<DiskInfo>(const std::optional<HistoryStore>&)>;
    // Runs on the worker thread after each scan: the system line of the report header.
    using SystemDescriber = std::function<std::string()>;
    using ClipboardWriter = std::function<void(const QString&)>;

    explicit DiskStore(ScanFunction scan = defaultScan(), QObject* parent = nullptr);

    const std::vector<DiskInfo>& disks() const { return disks_; }
    bool isScanning() const { return isScanning_; }
    bool isSlow() const { return isSlow_; }

    // Starts a scan unless one is running; returns at once.
    void rescan();
    // Puts the text report of the listed disks on the clipboard; nothing when there are none.
    void copyReport();

    // The history location for this launch (development override or the per-user default).
    static std::optional<HistoryStore> historyStore();
    // The real scan: sysfs and the NVMe driver, the privileged helper for refused reads when not
    // root, then the history with recording on.
    static ScanFunction defaultScan();

    // Seams for tests.
    void setSlowAfter(std::chrono::milliseconds after) { slowAfter_ = after; }
    void setClipboardWriter(ClipboardWriter writer) { clipboard_ = std::move(writer); }
    void setSystemDescriber(SystemDescriber describer) { describeSystem_ = std::move(describer); }
    void setHistoryStoreProvider(std::function<std::optional<HistoryStore>()> provider) {
        historyStoreProvider_ = std::move(provider);
    }

  signals:
    void disksChanged();
    void isScanningChanged();
    void isSlowChanged();

  private:
    void apply(std::vector<DiskInfo> disks, std::string system);
    void setDisks(std::vector<DiskInfo> disks);
    void setScanning(bool scanning);
    void setSlow(bool slow);

    std::vector<DiskInfo> disks_;
    bool isScanning_ = false;
    bool isSlow_ = false;
    std::string system_;
    std::chrono::milliseconds slowAfter_{20000};
    ScanFunction scan_;
    SystemDescriber describeSystem_;
    ClipboardWriter clipboard_;
    std::function<std::optional<HistoryStore>()> historyStoreProvider_;
};

}  // namespace quenwick
