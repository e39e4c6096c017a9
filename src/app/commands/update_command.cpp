/*
 * Builds the Help menu's update item, whose label and enabled state follow the action's checking
 * flag and whose click starts a check. An event filter on the menu keeps the item last by taking
 * it out and adding it again after every other insertion.
 */
#include "app/commands/update_command.h"

#include <QAction>
#include <QActionEvent>
#include <QMenu>

#include "app/commands/update_check_action.h"
#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

// Moves the item back to the end whenever something is added to the menu after it, so the order
// does not depend on which command was installed first.
class KeepLast : public QObject {
  public:
    // Parented to the item, so the filter is destroyed together with it.
    KeepLast(QMenu* menu, QAction* item) : QObject(item), menu_(menu), item_(item) {
        menu->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == menu_ && event->type() == QEvent::ActionAdded &&
            static_cast<QActionEvent*>(event)->action() != item_ && !moving_) {
            // The flag keeps the filter from reacting to the events its own re-add raises.
            moving_ = true;
            menu_->removeAction(item_);
            menu_->addAction(item_);
            moving_ = false;
        }
        // Never consumes the event, so the menu still handles it.
        return false;
    }

  private:
    QMenu* menu_;
    QAction* item_;
    bool moving_ = false;
};

void follow(QAction* item, bool checking) {
    item->setText(AccessKeys::mark(
        QString::fromStdString(L10n::text(checking ? "menu.checkingUpdate" : "menu.checkUpdate")),
        QLatin1Char('u')));
    // Disabled while a check runs, as run() drops clicks then anyway.
    item->setEnabled(!checking);
}

}  // namespace

QAction* installUpdateItem(MainWindow& window) {
    return installUpdateItem(window, UpdateCheckAction::shared());
}

QAction* installUpdateItem(MainWindow& window, UpdateCheckAction& action) {
    QMenu* menu = window.helpMenu();
    auto* item = new QAction(menu);
    item->setObjectName(QStringLiteral("checkUpdateAction"));
    item->setMenuRole(QAction::NoRole);
    follow(item, action.isChecking());
    QObject::connect(&action, &UpdateCheckAction::isCheckingChanged, item,
                     [item](bool checking) { follow(item, checking); });
    QObject::connect(item, &QAction::triggered, &action, [&action] { action.run(); });
    menu->addAction(item);
    new KeepLast(menu, item);
    return item;
}

}  // namespace quenwick
