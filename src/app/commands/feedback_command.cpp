#include "app/commands/feedback_command.h"

#include <QAction>
#include <QMenu>
#include <memory>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "app/views/content_view.h"
#include "app/views/feedback_window.h"
#include "core/base/dev_hooks.h"
#include "core/text/l10n.h"
#include "platform/feedback_action.h"

namespace quenwick {

namespace {

// The item that comes right after the separator below the help item (the update item, when it
// is already there), or null to append; feedback goes first in that group whatever the order
// in which the commands were installed.
QAction* itemAfterHelpGroup(const QMenu& menu, const QAction* help) {
    const auto actions = menu.actions();
    auto at = actions.indexOf(const_cast<QAction*>(help));
    if (at < 0) return nullptr;
    for (++at; at < actions.size() && !actions[at]->isSeparator(); ++at) {
    }
    return at + 1 < actions.size() ? actions[at + 1] : nullptr;
}

}  // namespace

QAction* installFeedbackItem(MainWindow& window, DiskStore& store) {
    return installFeedbackItem(window, store,
                               [](const char* name) { return DevHooks::variable(name); });
}

QAction* installFeedbackItem(MainWindow& window, DiskStore& store,
                             FeedbackEnvironment environment) {
    QMenu* menu = window.helpMenu();
    auto* item = new QAction(
        AccessKeys::mark(QString::fromStdString(L10n::text("menu.feedback")), QLatin1Char('f')),
        menu);
    item->setObjectName(QStringLiteral("feedbackAction"));
    menu->insertAction(itemAfterHelpGroup(*menu, window.helpAction()), item);
    QObject::connect(item, &QAction::triggered, &window, [&store] {
        FeedbackWindow::shared().show(FeedbackAction::environment(store.disks()),
                                      FeedbackReport::Step::choose());
    });

    // Connected after the content's own handler, so it runs after the scroll switch; bound to
    // the content, so it fires at most once for the content's lifetime.
    auto didOpenFeedbackForCapture = std::make_shared<bool>(false);
    QObject::connect(&store, &DiskStore::disksChanged, window.contentView(),
                     [&store, environment = std::move(environment), didOpenFeedbackForCapture] {
                         const auto value = environment("QWK_OPEN_FEEDBACK");
                         if (!value || *didOpenFeedbackForCapture) return;
                         *didOpenFeedbackForCapture = true;
                         FeedbackWindow::shared().show(FeedbackAction::environment(store.disks()),
                                                       *value == "browser"
                                                           ? FeedbackReport::Step::browser(false)
                                                           : FeedbackReport::Step::choose());
                     });
    return item;
}

}  // namespace quenwick
