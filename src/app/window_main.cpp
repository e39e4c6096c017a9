// The window application's entry, built into the window module that main() loads when no
// report was asked for.
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <cstdio>

#include "app/app_activation.h"
#include "app/commands/feedback_command.h"
#include "app/commands/update_command.h"
#include "app/commands/watch_command.h"
#include "app/disk_store.h"
#include "app/live_disks.h"
#include "app/main_window.h"
#include "core/base/build_info.h"
#include "core/text/l10n.h"

namespace {

int runWindow(int argc, char** argv) {
    // Read before Qt's platform takes the launcher's startup id out of the environment.
    const QVariantMap launch = quenwick::AppActivation::launchPlatformData();
    QApplication app(argc, argv);
    // QApplication has called setlocale(LC_ALL, ""); the catalog is bound after it so the message
    // locale it chose stays in force.
    quenwick::L10n::initialize();
    QApplication::setApplicationName(QStringLiteral("quenwick"));
    QApplication::setDesktopFileName(QString::fromUtf8(quenwick::build::appId));

    // One window per session: a second launch brings the first one forward and ends here.
    quenwick::AppActivation activation;
    if (activation.claim(QDBusConnection::sessionBus(), launch) ==
        quenwick::AppActivation::Claim::activatedOther)
        return 0;

    quenwick::DiskStore store;
    quenwick::MainWindow window(store);
    quenwick::installFeedbackItem(window, store);
    quenwick::installUpdateItem(window);
    quenwick::installWatchItem(window);
    quenwick::followActivation(activation, window);
    // Disks plugged in or pulled out while the window is open appear and go by themselves.
    quenwick::LiveDisks liveDisks(store, quenwick::platform::openKernelDiskEvents());
    window.show();
    store.rescan();
    return app.exec();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quenwick_window_main(int argc, char** argv) {
    // The window, the store and the application are gone here (the clipboard has handed over
    // what it held). A scan or an update check may still be running on its own thread; nothing
    // waits for it (see app/background_thread.h). Ending now, without the exit handlers of the
    // libraries that thread may be inside (OpenSSL, ICU), drops its result as the window has
    // gone; a history save cut short this way leaves the old file whole.
    const int status = runWindow(argc, argv);
    std::fflush(nullptr);
    ::_exit(status);
}
