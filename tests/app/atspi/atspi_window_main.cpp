// The main window as the program opens it, on whatever display the environment names, with
// recorded disks instead of this machine's: the window a screen reader meets, for the test that
// walks it through the accessibility bus (atspi_window_test.py). Not a test by itself.
//
// Prints one line of JSON once the disks are shown, naming what the tree must hold: the findings
// the judge made with their severities (each must reach the bus with its severity in its name),
// the headings they stand under, and the disks' titles in the window's order.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/commands/feedback_command.h"
#include "app/commands/update_command.h"
#include "app/commands/watch_command.h"
#include "app/disk_store.h"
#include "app/main_window.h"
#include "core/base/build_info.h"
#include "core/health/health_judge.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

using namespace quenwick;

namespace {

// Every kind of disk, NVMe and SATA, every verdict, a note that leaves the verdict alone (the
// cable) and wear past its rating.
std::vector<DiskInfo> disks() {
    std::vector<DiskInfo> all = fixtures::all();
    for (DiskInfo& disk : fixtures::sata()) {
        const bool known = std::any_of(all.begin(), all.end(),
                                       [&](const DiskInfo& d) { return d.id() == disk.id(); });
        if (!known) all.push_back(std::move(disk));
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    L10n::initialize();
    QApplication::setApplicationName(QStringLiteral("quenwick"));
    QApplication::setDesktopFileName(QString::fromUtf8(build::appId));

    const std::vector<DiskInfo> shown = disks();
    DiskStore store([shown](const std::optional<HistoryStore>&) { return shown; });
    store.setSystemDescriber([] { return std::string("Test System 1, Linux 6.1.0"); });
    store.setHistoryStoreProvider([] { return std::optional<HistoryStore>(); });
    MainWindow window(store);
    installFeedbackItem(window, store);
    installUpdateItem(window);
    installWatchItem(window);
    window.show();
    // A window manager would activate the new window; on a bare X server nobody does, and keys
    // would go nowhere.
    window.activateWindow();

    QObject::connect(&store, &DiskStore::isScanningChanged, &app, [&] {
        if (store.isScanning()) return;
        QJsonArray findings, titles;
        const std::string locale = L10n::currentLocale();
        for (const DiskInfo& disk : store.disks()) {
            titles.append(QString::fromStdString(Presentation::title(disk)));
            for (const Finding& finding : HealthJudge::assess(disk).findings)
                findings.append(
                    QJsonArray{QString::fromStdString(
                                   Presentation::severityName(Presentation::severity(finding))),
                               QString::fromStdString(Presentation::finding(finding, locale))});
        }
        const QJsonObject manifest{
            {"findings", findings},
            {"titles", titles},
            {"headings", QJsonArray{QString::fromStdString(L10n::text("label.whatWeFound")),
                                    QString::fromStdString(L10n::text("label.note"))}}};
        // After the cards are laid out, which happens on the next turns of the event loop.
        QTimer::singleShot(200, &app, [manifest] {
            std::printf("%s\n", QJsonDocument(manifest).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        });
    });
    store.rescan();
    return app.exec();
}
