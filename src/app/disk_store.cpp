#include "app/disk_store.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "app/background_thread.h"
#include "core/base/dev_hooks.h"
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
    : QObject(parent),
      scan_(std::move(scan)),
      describeSystem_([] { return platform::systemDescription(); }),
      clipboard_(writeToSystemClipboard),
      historyStoreProvider_(&DiskStore::historyStore) {}

std::optional<HistoryStore> DiskStore::historyStore() {
    return quenwick::historyStore();
}

void DiskStore::rescan() {
    if (isScanning_) return;
    setScanning(true);
    setSlow(false);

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
}

void DiskStore::copyReport() {
    if (disks_.empty()) return;
    const std::string text = Report::text(disks_, L10n::currentLocale(), system_);
    clipboard_(QString::fromStdString(text));
}

void DiskStore::setDisks(std::vector<DiskInfo> disks) {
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
