#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "app/commands/help_action.h"
#include "app/disk_store.h"
#include "app/theme/theme_palette.h"
#include "app/views/accessibility.h"
#include "app/views/content_view.h"
#include "app/window_hook.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

QString localized(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

// The clipboard commands act on whichever widget has the focus, if it offers them.
void forwardToFocus(const char* slot) {
    if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
}

}  // namespace

MainWindow::MainWindow(DiskStore& store, QWidget* parent) : QMainWindow(parent), store_(store) {
    setObjectName(QStringLiteral("main"));
    Accessibility::install();
    setWindowTitle(localized("app.name"));
    content_ = new ContentView(store, this);
    content_->setMinimumSize(640, 520);
    setCentralWidget(content_);
    buildMenus();
    ThemePalette::follow(this);
    resize(720, 760 + menuBar()->sizeHint().height());
    WindowHook::install(this, WindowHook::mainWindowIdFileKey);

    connect(&store_, &DiskStore::disksChanged, this, &MainWindow::updateCommands);
    connect(&store_, &DiskStore::disksChanged, this, &MainWindow::fitFirstContent);
    connect(&store_, &DiskStore::isScanningChanged, this, &MainWindow::updateCommands);
    updateCommands();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(localized("menu.file"));
    QAction* quit = file->addAction(localized("menu.quit"), qApp, &QApplication::closeAllWindows);
    quit->setShortcut(QKeySequence::Quit);
    quit->setObjectName(QStringLiteral("quitAction"));

    QMenu* edit = menuBar()->addMenu(localized("menu.edit"));
    struct Standard {
        const char* key;
        QKeySequence::StandardKey shortcut;
        const char* slot;
    };
    for (const Standard& s : {Standard{"menu.undo", QKeySequence::Undo, "undo"},
                              Standard{"menu.redo", QKeySequence::Redo, "redo"},
                              Standard{"menu.cut", QKeySequence::Cut, "cut"},
                              Standard{"menu.copy", QKeySequence::Copy, "copy"},
                              Standard{"menu.paste", QKeySequence::Paste, "paste"},
                              Standard{"menu.selectAll", QKeySequence::SelectAll, "selectAll"}}) {
        const char* slot = s.slot;
        QAction* action = edit->addAction(localized(s.key), this, [slot] { forwardToFocus(slot); });
        action->setShortcut(s.shortcut);
        action->setObjectName(QString::fromLatin1(slot) + QStringLiteral("Action"));
    }
    edit->addSeparator();
    copyReport_ =
        edit->addAction(localized("menu.copyReport"), this, [this] { store_.copyReport(); });
    copyReport_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyReport_->setObjectName(QStringLiteral("copyReportAction"));

    QMenu* view = viewMenu_ = menuBar()->addMenu(localized("menu.view"));
    rescan_ = view->addAction(localized("menu.rescan"), this, [this] { store_.rescan(); });
    rescan_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    rescan_->setObjectName(QStringLiteral("rescanAction"));

    helpMenu_ = menuBar()->addMenu(localized("menu.helpMenu"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    help_ = helpMenu_->addAction(localized("menu.help"), this, [] { HelpAction::run(); });
    help_->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)});
    help_->setObjectName(QStringLiteral("helpAction"));
    helpMenu_->addSeparator();
}

int MainWindow::fittedHeight(int availableHeight) const {
    const int wanted = content_->preferredHeight() + height() - content_->height();
    const int frame = frameGeometry().height() - geometry().height();
    return std::max(height(), std::min(wanted, availableHeight - frame));
}

void MainWindow::fitFirstContent() {
    // The first disks decide the first size once: a single disk's card and the footer's help
    // button fit without scrolling when the screen has the room. Later scans keep the size the
    // user may have chosen.
    if (fitted_ || store_.disks().empty()) return;
    fitted_ = true;
    QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const int height = fittedHeight(available.height());
    if (height <= this->height()) return;
    resize(width(), height);
    const QRect frame = frameGeometry();
    if (frame.bottom() > available.bottom())
        move(x(), std::max(available.top(), available.bottom() - frame.height() + 1));
}

void MainWindow::updateCommands() {
    copyReport_->setEnabled(!store_.disks().empty() && !store_.isScanning());
}

}  // namespace quenwick
