// The application's own window started the way the program starts it (the real store, a scan
// of this machine begun right after showing), timed to its first frame.
#include <QApplication>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "core/base/build_info.h"
#include "core/text/l10n.h"
#include "first_frame.h"

int main(int argc, char** argv) {
    firstframe::start();
    QApplication app(argc, argv);
    firstframe::watch(app);
    quenwick::L10n::initialize();
    QApplication::setApplicationName(QStringLiteral("quenwick"));
    QApplication::setDesktopFileName(QString::fromUtf8(quenwick::build::appId));

    quenwick::DiskStore store;
    quenwick::MainWindow window(store);
    window.show();
    store.rescan();
    return app.exec();
}
