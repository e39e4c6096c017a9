/*
 * Holds the window's disk list and runs two kinds of background reads: a full scan that replaces
 * the list, and per-disk scans that merge only named disks into it. Named disks collect in
 * pendingNames_ and are read one batch at a time, never during a full scan. Each full scan bumps
 * scanGeneration_ and clears pending names, so older per-disk results are discarded. Results
 * return through postToMainThread and are ignored once the store is gone.
 */
#include "app/disk_store.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <map>

#include "app/background_thread.h"
#include "core/base/dev_hooks.h"
#include "core/disks/disk_scanner_order.h"
#include "core/output/report.h"
#include "core/text/l10n.h"
#include "platform/system_facts.h"

namespace quenwick {

namespace {

void writeToSystemClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace

DiskStore::DiskStore(ScanFunction scan, QObject* parent)
    : DiskStore(std::move(scan), defaultDiskScan(), parent) {}

DiskStore::DiskStore(ScanFunction scan, DiskScanFunction diskScan, QObject* parent)
    : QObject(parent),
      scan_(std::move(scan)),
      diskScan_(std::move(diskScan)),
      describeSystem_([] { return platform::systemDescription(); }),
      clipboard_(writeToSystemClipboard),
      historyStoreProvider_(&DiskStore::historyStore) {}

std::optional<HistoryStore> DiskStore::historyStore() {
    return quenwick::historyStore();
}

void DiskStore::rescan() {
    // A second request while scanning is dropped, not queued.
    if (isScanning_) return;
    setScanning(true);
    setSlow(false);
    // This scan sees whatever the disks waiting for a look of their own did before it.
    ++scanGeneration_;
    // Names dropped here are covered by the full scan, which reads every disk.
    pendingNames_.clear();

    // The timer is not tied to this scan: it only asks whether some scan is still running.
    QTimer::singleShot(slowAfter_, this, [this] {
        if (isScanning_) setSlow(true);
    });

    // Read here, on the main thread, where the environment and the development switch are read.
    auto store = historyStoreProvider_();
    QPointer<DiskStore> self(this);
    runInBackground([self, store = std::move(store), scan = scan_,
                     describe = describeSystem_]() mutable {
        std::vector<DiskInfo> disks = scan(store);
        std::string system = describe ? describe() : std::string();
        // The weak pointer is only read back on the main thread.
        postToMainThread([self, disks = std::move(disks), system = std::move(system)]() mutable {
            if (self) self->apply(std::move(disks), std::move(system));
        });
    });
}

void DiskStore::apply(std::vector<DiskInfo> disks, std::string system) {
    system_ = std::move(system);
    setDisks(std::move(disks));
    setScanning(false);
    setSlow(false);
    // Names requested during the full scan were held back by startDiskScan; this starts them now.
    startDiskScan();
}

void DiskStore::rescanDisks(const std::set<std::string>& names) {
    pendingNames_.insert(names.begin(), names.end());
    startDiskScan();
}

void DiskStore::startDiskScan() {
    // At most one per-disk scan at a time, and none during a full scan or without a scan function.
    if (pendingNames_.empty() || isScanning_ || isScanningDisks_ || !diskScan_) return;
    isScanningDisks_ = true;
    // Empties the pending set into this batch; names added meanwhile form the next one.
    std::set<std::string> names = std::move(pendingNames_);
    pendingNames_.clear();
    auto store = historyStoreProvider_();
    QPointer<DiskStore> self(this);
    // Captured so the result can be checked against a full scan that starts before it returns.
    const unsigned generation = scanGeneration_;
    runInBackground([self, store = std::move(store), scan = diskScan_, names = std::move(names),
                     generation]() mutable {
        std::vector<DiskInfo> found = scan(store, names);
        postToMainThread(
            [self, found = std::move(found), names = std::move(names), generation]() mutable {
                if (!self) return;
                self->isScanningDisks_ = false;
                // A full scan started meanwhile: its list is newer than this one.
                if (generation == self->scanGeneration_) self->applyDisks(names, std::move(found));
                // Picks up the next batch, if names arrived while this one ran.
                self->startDiskScan();
            });
    });
}

void DiskStore::applyDisks(const std::set<std::string>& names, std::vector<DiskInfo> found) {
    // Unnamed disks keep their entries; named ones are set aside to compare.
    std::vector<DiskInfo> next;
    std::map<std::string, const DiskInfo*> before;
    for (const DiskInfo& disk : disks_) {
        if (names.contains(disk.bsdName))
            before.emplace(disk.bsdName, &disk);
        else
            next.push_back(disk);
    }
    std::map<std::string, const DiskInfo*> after;
    for (DiskInfo& disk : found) {
        // Ignores disks returned beyond the names, and keeps only the first entry for a repeated
        // name.
        if (!names.contains(disk.bsdName) || after.contains(disk.bsdName)) continue;
        after.emplace(disk.bsdName, &disk);
    }
    QStringList changed;
    for (const std::string& name : names) {
        const auto was = before.find(name);
        const auto is = after.find(name);
        const bool wasListed = was != before.end();
        const bool isListed = is != after.end();
        // Changed means appeared, vanished or differs; for names {sda, sdb} where only sdb
        // vanished, changed is [sdb].
        if (wasListed != isListed || (wasListed && !(*was->second == *is->second)))
            changed.append(QString::fromStdString(name));
    }
    // Nothing differs: the list and its order stay as they were and no signal is sent.
    if (changed.isEmpty()) return;
    for (const auto& [name, disk] : after) next.push_back(*disk);
    // The scan's own order, so a new disk's card takes the place a full scan would give it.
    DiskScanner::sortDisks(next, DiskScanner::collationLocale());
    disks_ = std::move(next);
    emit disksUpdated(changed);
}

void DiskStore::copyReport() {
    // With no disks there is no report and the clipboard is left alone.
    if (disks_.empty()) return;
    const std::string text = Report::text(disks_, L10n::currentLocale(), system_);
    clipboard_(QString::fromStdString(text));
}

void DiskStore::setDisks(std::vector<DiskInfo> disks) {
    // An equal list is still taken over, but without emitting disksChanged.
    if (disks == disks_) {
        disks_ = std::move(disks);
        return;
    }
    disks_ = std::move(disks);
    emit disksChanged();
}

void DiskStore::setScanning(bool scanning) {
    if (scanning == isScanning_) return;
    isScanning_ = scanning;
    emit isScanningChanged();
}

void DiskStore::setSlow(bool slow) {
    if (slow == isSlow_) return;
    isSlow_ = slow;
    emit isSlowChanged();
}

}  // namespace quenwick
