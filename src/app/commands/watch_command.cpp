/*
 * Builds the View menu's background-watch switch from three functions: one reads the autostart
 * entry, one rewrites it, one starts or signals the watcher process. The item writes the entry
 * when toggled and starts or stops the watcher only once that write succeeded. A failed write
 * resets the check mark and shows a window-modal alert.
 */
#include "app/commands/watch_command.h"

#include <signal.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "core/history/history_file.h"
#include "core/text/l10n.h"
#include "watch/autostart.h"
#include "watch/watch_lock.h"

namespace quenwick {

WatchSwitch systemWatchSwitch() {
    WatchSwitch s;
    s.isOn = [] {
        const auto entry = Watch::userAutostartPath(processEnvironment);
        // No autostart path at all counts as on; otherwise the entry's own setting decides.
        return !entry || Watch::watchingEnabled(*entry);
    };
    s.setOn = [](bool on) {
        const auto entry = Watch::userAutostartPath(processEnvironment);
        if (!entry) return std::make_error_code(std::errc::no_such_file_or_directory);
        return Watch::setWatchingEnabled(*entry, on);
    };
    s.startOrStop = [](bool on) {
        const auto lock = Watch::lockPath(processEnvironment);
        // Without a lock path or a live watcher behind it, running stays empty, so stopping does
        // nothing and starting launches one.
        const auto running = lock ? Watch::runningWatcher(*lock) : std::nullopt;
        if (!on) {
            // The watcher's process id comes from its lock; the result of kill is not checked.
            if (running) ::kill(*running, SIGTERM);
            return;
        }
        // A second watcher would exit at once anyway; starting none saves the process.
        if (!running)
            QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--watch")});
    };
    return s;
}

QAction* installWatchItem(MainWindow& window, WatchSwitch watchSwitch) {
    QMenu* menu = window.viewMenu();
    menu->addSeparator();
    QAction* item = menu->addAction(AccessKeys::mark(
        QString::fromStdString(L10n::text("menu.watchInBackground")), QLatin1Char('w')));
    item->setObjectName(QStringLiteral("watchAction"));
    item->setCheckable(true);
    item->setChecked(watchSwitch.isOn());
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, isOn = watchSwitch.isOn] { item->setChecked(isOn()); });
    QObject::connect(item, &QAction::triggered, item, [item, &window, watchSwitch](bool on) {
        if (const std::error_code ec = watchSwitch.setOn(on)) {
            // The check mark goes back to what the entry really says.
            item->setChecked(watchSwitch.isOn());
            // A sheet on the window, as the other alerts: the menu does not wait for it.
            auto* alert = new QMessageBox(
                QMessageBox::Warning, QString::fromStdString(L10n::text("app.name")),
                QString::fromStdString(L10n::text("watch.error.switch", {ec.message()})),
                QMessageBox::Ok, &window);
            alert->setObjectName(QStringLiteral("watchSwitchAlert"));
            alert->setWindowModality(Qt::WindowModal);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
            return;
        }
        // Reached only when the entry was written.
        watchSwitch.startOrStop(on);
    });
    return item;
}

}  // namespace quenwick
