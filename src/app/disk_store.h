// The application's model: the disks of the last scan and whether a scan is running or slow.
// Lives on the main thread; scans run on a worker thread and hand their result back.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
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
    // The same for the named whole disks only: those of them the system lists now.
    using DiskScanFunction = std::function<std::vector<DiskInfo>(
        const std::optional<HistoryStore>&, const std::set<std::string>& names)>;
    // Runs on the worker thread after each scan: the system line of the report header.
    using SystemDescriber = std::function<std::string()>;
    using ClipboardWriter = std::function<void(const QString&)>;

    explicit DiskStore(ScanFunction scan = defaultScan(), QObject* parent = nullptr);
    DiskStore(ScanFunction scan, DiskScanFunction diskScan, QObject* parent = nullptr);

    const std::vector<DiskInfo>& disks() const { return disks_; }
    bool isScanning() const { return isScanning_; }
    bool isSlow() const { return isSlow_; }
    // A look at some disks only (rescanDisks) is under way; the window shows nothing for it.
    bool isScanningDisks() const { return isScanningDisks_; }

    // Starts a scan unless one is running; returns at once.
    void rescan();
    // Looks again at the named disks only (they came, went or changed), without a scanning
    // state: their entries are replaced, dropped or added in list order and disksUpdated names
    // those that differ. Names asked for during a scan are looked at after it.
    void rescanDisks(const std::set<std::string>& names);
    // Puts the text report of the listed disks on the clipboard; nothing when there are none.
    void copyReport();

    // The history location for this launch (development override or the per-user default).
    static std::optional<HistoryStore> historyStore();
    // The real scan: sysfs and the NVMe driver, the privileged helper for refused reads when not
    // root, then the history with recording on.
    static ScanFunction defaultScan();
    static DiskScanFunction defaultDiskScan();

    // Seams for tests.
    void setSlowAfter(std::chrono::milliseconds after) { slowAfter_ = after; }
    void setClipboardWriter(ClipboardWriter writer) { clipboard_ = std::move(writer); }
    void setSystemDescriber(SystemDescriber describer) { describeSystem_ = std::move(describer); }
    void setHistoryStoreProvider(std::function<std::optional<HistoryStore>()> provider) {
        historyStoreProvider_ = std::move(provider);
    }

  signals:
    void disksChanged();
    // Only the disks named changed (an entry replaced, gone or new); the others are untouched.
    void disksUpdated(const QStringList& bsdNames);
    void isScanningChanged();
    void isSlowChanged();

  private:
    void apply(std::vector<DiskInfo> disks, std::string system);
    void setDisks(std::vector<DiskInfo> disks);
    void startDiskScan();
    void applyDisks(const std::set<std::string>& names, std::vector<DiskInfo> found);
    void setScanning(bool scanning);
    void setSlow(bool slow);

    std::vector<DiskInfo> disks_;
    bool isScanning_ = false;
    bool isSlow_ = false;
    std::string system_;
    std::chrono::milliseconds slowAfter_{20000};
    ScanFunction scan_;
    DiskScanFunction diskScan_;
    // Names waiting for a look of their own; a full scan started later covers them.
    std::set<std::string> pendingNames_;
    bool isScanningDisks_ = false;
    // Counts full scans: a one-disk result from before the latest one is stale.
    unsigned scanGeneration_ = 0;
    SystemDescriber describeSystem_;
    ClipboardWriter clipboard_;
    std::function<std::optional<HistoryStore>()> historyStoreProvider_;
};

}  // namespace quenwick
