#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <algorithm>

#include "app/commands/help_action.h"
#include "app/disk_store.h"
#include "app/theme/theme_palette.h"
#include "app/views/access_keys.h"
#include "app/views/accessibility.h"
#include "app/views/content_view.h"
#include "app/window_hook.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

// A title bar and borders, for before the window manager has said how tall they are.
constexpr int kFrameAllowance = 40;

QString localized(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

// A menu's or an item's text with its access key, in the user's language.
QString keyed(const char* key, char accessKey) {
    return AccessKeys::mark(localized(key), QLatin1Char(accessKey));
}

// Whether the focused widget holds text a person can change: only then do Undo, Cut and Paste
// mean anything. The window's own texts are read-only.
bool focusIsEditable() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return false;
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
    // The first size, never taller than the screen's room: on a 1024x768 screen the bottom
    // would otherwise be out of reach. The frame is not known before the window shows; the
    // first fit corrects for it.
    int first = 760 + menuBar()->sizeHint().height();
    if (const QScreen* screen = this->screen())
        first = std::min(first, screen->availableGeometry().height() - kFrameAllowance);
    resize(720, first);
    WindowHook::install(this, WindowHook::mainWindowIdFileKey);

    connect(&store_, &DiskStore::disksChanged, this, &MainWindow::updateCommands);
    connect(&store_, &DiskStore::disksChanged, this, &MainWindow::fitFirstContent);
    connect(&store_, &DiskStore::disksUpdated, this, &MainWindow::updateCommands);
    connect(&store_, &DiskStore::disksUpdated, this, &MainWindow::fitFirstContent);
    connect(&store_, &DiskStore::isScanningChanged, this, &MainWindow::updateCommands);
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::updateEditing);
    updateCommands();
}

MainWindow::~MainWindow() {
    // The children go after this body, and the focus moves as they go; the list of edit
    // actions is gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(keyed("menu.file", 'f'));
    QAction* quit = file->addAction(keyed("menu.quit", 'q'), qApp, &QApplication::closeAllWindows);
    quit->setShortcut(QKeySequence::Quit);
    quit->setObjectName(QStringLiteral("quitAction"));

    QMenu* edit = menuBar()->addMenu(keyed("menu.edit", 'e'));
    struct Standard {
        const char* key;
        char accessKey;
        QKeySequence::StandardKey shortcut;
        const char* slot;
        bool edits;  // changes the text, so only for a text that can be changed
    };
    for (const Standard& s :
         {Standard{"menu.undo", 'u', QKeySequence::Undo, "undo", true},
          Standard{"menu.redo", 'r', QKeySequence::Redo, "redo", true},
          Standard{"menu.cut", 't', QKeySequence::Cut, "cut", true},
          Standard{"menu.copy", 'c', QKeySequence::Copy, "copy", false},
          Standard{"menu.paste", 'p', QKeySequence::Paste, "paste", true},
          Standard{"menu.selectAll", 'a', QKeySequence::SelectAll, "selectAll", false}}) {
        const char* slot = s.slot;
        QAction* action =
            edit->addAction(keyed(s.key, s.accessKey), this, [slot] { forwardToFocus(slot); });
        action->setShortcut(s.shortcut);
        action->setObjectName(QString::fromLatin1(slot) + QStringLiteral("Action"));
        if (s.edits) editing_.append(action);
    }
    edit->addSeparator();
    copyReport_ =
        edit->addAction(keyed("menu.copyReport", 'e'), this, [this] { store_.copyReport(); });
    copyReport_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyReport_->setObjectName(QStringLiteral("copyReportAction"));

    QMenu* view = viewMenu_ = menuBar()->addMenu(keyed("menu.view", 'v'));
    rescan_ = view->addAction(keyed("menu.rescan", 'c'), this, [this] { store_.rescan(); });
    rescan_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    rescan_->setObjectName(QStringLiteral("rescanAction"));

    helpMenu_ = menuBar()->addMenu(keyed("menu.helpMenu", 'h'));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    help_ = helpMenu_->addAction(keyed("menu.help", 'h'), this, [] { HelpAction::run(); });
    help_->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)});
    help_->setObjectName(QStringLiteral("helpAction"));
    helpMenu_->addSeparator();

    // F10 opens the menu bar, as in GNOME and KDE applications, wherever the focus is.
    auto* openMenus = new QAction(this);
    openMenus->setObjectName(QStringLiteral("openMenusAction"));
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    connect(openMenus, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
    addAction(openMenus);
}

int MainWindow::fittedHeight(int availableHeight) const {
    const int wanted = content_->preferredHeight() + height() - content_->height();
    int frame = frameGeometry().height() - geometry().height();
    // A window manager that has not framed the window yet reports no frame: leave room for one.
    if (frame <= 0) frame = kFrameAllowance;
    return std::max(minimumSizeHint().height(), std::min(wanted, availableHeight - frame));
}

void MainWindow::fitFirstContent() {
    // The first disks decide the first size once: a single disk's card and the footer's help
    // button fit without scrolling when the screen has the room, and a short content leaves no
    // empty space below the footer. Later scans keep the size the user may have chosen.
    if (fitted_ || store_.disks().empty()) return;
    fitted_ = true;
    QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const int height = fittedHeight(available.height());
    if (height != this->height()) resize(width(), height);
    const QRect frame = frameGeometry();
    if (frame.bottom() > available.bottom())
        move(x(), std::max(available.top(), available.bottom() - frame.height() + 1));
}

void MainWindow::updateCommands() {
    copyReport_->setEnabled(!store_.disks().empty() && !store_.isScanning());
    updateEditing();
}

void MainWindow::updateEditing() {
    const bool editable = focusIsEditable();
    for (QAction* action : editing_) action->setEnabled(editable);
}

}  // namespace quenwick
