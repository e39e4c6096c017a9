// The Help menu's check-for-updates item.
#pragma once

class QAction;

namespace quenwick {

class MainWindow;
class UpdateCheckAction;

// Appends the item to the window's Help menu, driving UpdateCheckAction::shared(). The item stays
// the menu's last one even when other items are appended after it.
QAction* installUpdateItem(MainWindow& window);
// The same with another action, for tests.
QAction* installUpdateItem(MainWindow& window, UpdateCheckAction& action);

}  // namespace quenwick
