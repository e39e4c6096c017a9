// The program's entry: the text report when asked for, the window otherwise.
#include <cstdio>

#include "core/report.h"
#include "platform/report_mode.h"

#ifdef QUENWICK_HAVE_GUI
#include <QApplication>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "core/build_info.h"
#include "core/l10n.h"
#endif

int main(int argc, char** argv) {
    // Decided before any Qt object exists: the report must work over SSH with no display.
    if (quenwick::Report::requested(argc, argv)) return quenwick::platform::runReportMode();

#ifdef QUENWICK_HAVE_GUI
    QApplication app(argc, argv);
    // QApplication has called setlocale(LC_ALL, ""); the catalog is bound after it so the message
    // locale it chose stays in force.
    quenwick::L10n::initialize();
    QApplication::setApplicationName(QStringLiteral("quenwick"));
    QApplication::setDesktopFileName(QString::fromUtf8(quenwick::build::appId));

    quenwick::DiskStore store;
    quenwick::MainWindow window(store);
    window.show();
    store.rescan();
    return app.exec();
#else
    std::printf("This build of quenwick has no window built in.\n");
    std::printf("Usage: quenwick --report\n");
    std::printf("  --report  print the disk health report to standard output and exit\n");
    return 0;
#endif
}
