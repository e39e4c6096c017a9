/*
 * Tests installUpdateItem, which adds the update check to the main window's Help menu and ties the
 * item's label and enabled state to an UpdateCheckAction. Window gives each test a shown, active
 * MainWindow over a store that returns no disks. Recorded gives an action a placeholder build, a
 * counting query and an alert sink that notes the item's label and enabled state when an alert
 * appears; HeldFetch holds the query open so the running state can be observed. The last tests use
 * the real AlertPresenter and check that alerts become window-modal sheets in English and
 * Japanese.
 */
#include "app/commands/update_command.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/alert_presenter.h"
#include "app/commands/update_check_action.h"
#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "app_test_support.h"
#include "core/text/l10n.h"

namespace quenwick {
namespace {

using testing::waitFor;
using FetchOutcome = UpdateCheck::FetchOutcome;

QString text(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

struct Window {
    // The window must be active before a test triggers items; an EXPECT rather than an ASSERT lets
    // construction finish and reports a timeout as a failure.
    Window() : store(testing::returning({})), window(store) {
        testing::makeQuiet(store);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    DiskStore store;
    MainWindow window;
};

// A query that waits on its worker thread for the test's go.
class HeldFetch {
  public:
    // The query counts its start, waits for release() and always reports noAnswer. released_ is
    // never reset, so once released every later query returns at once.
    UpdateCheckAction::FetchFunction function() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.wait(lock, [this] { return released_; });
            return FetchOutcome::noAnswer();
        };
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int started_ = 0;
};

// The menu item as it was when an alert appeared.
struct Shown {
    std::unique_ptr<QMessageBox> box;
    QString itemText;
    bool itemEnabled = false;
};

struct Recorded {
    // item is a reference to the caller's pointer and is read when an alert appears, so that
    // variable must outlive the action's alerts.
    explicit Recorded(UpdateCheckAction& action, QAction*& item) {
        auto environment = action.environment();
        environment.placeholder = true;
        environment.fetch = [this] {
            ++fetches;
            return FetchOutcome::noAnswer();
        };
        // The completion is dropped, so no button choice is acted on; the box is adopted rather
        // than shown.
        environment.showAlert = [this, &item](QMessageBox* box, AlertPresenter::Completion) {
            shown.push_back({std::unique_ptr<QMessageBox>(box), AccessKeys::plain(item->text()), item->isEnabled()});
        };
        action.setEnvironment(std::move(environment));
    }
    std::vector<Shown> shown;
    std::atomic<int> fetches = 0;
};

// Object names rather than labels, used only to make a failure message readable.
QStringList texts(const QList<QAction*>& actions) {
    QStringList result;
    for (QAction* action : actions) result << action->objectName();
    return result;
}

// The update item must stay last in Help even after another item is appended.
TEST(UpdateCommand, IsTheLastHelpItemEvenWhenOthersComeLater) {
    Window w;
    UpdateCheckAction action;
    QAction* item = installUpdateItem(w.window, action);
    QMenu* help = w.window.helpMenu();
    ASSERT_EQ(help->actions().last(), item);
    EXPECT_EQ(AccessKeys::plain(item->text()), text("menu.checkUpdate"));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->shortcut().isEmpty());

    // Another command appending its item afterwards still ends up before this one.
    QAction* feedback = help->addAction(QStringLiteral("Feedback"));
    feedback->setObjectName(QStringLiteral("feedbackAction"));
    const QList<QAction*> actions = help->actions();
    // At least four: the help action, a separator, the appended item and the update item.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions.last(), item) << texts(actions).join(',').toStdString();
    EXPECT_EQ(actions.at(actions.size() - 2), feedback);
    EXPECT_EQ(actions.first(), w.window.helpAction());
    EXPECT_TRUE(actions.at(1)->isSeparator());
    // Counting one proves the item was moved to the end, not added a second time.
    EXPECT_EQ(actions.count(item), 1);
}

// In a placeholder build the alert appears during trigger(), and the label recorded on every
// changed signal never shows the checking text.
TEST(UpdateCommand, PlaceholderBuildAlertsAtOnceAndNeverShowsTheCheckingLabel) {
    Window w;
    UpdateCheckAction action;
    QAction* item = installUpdateItem(w.window, action);
    Recorded recorded(action, item);
    QStringList labels;
    QObject::connect(item, &QAction::changed, [&] { labels << AccessKeys::plain(item->text()); });

    item->trigger();

    ASSERT_EQ(recorded.shown.size(), 1u);
    EXPECT_EQ(recorded.shown.front().box->informativeText(),
              text("update.unknown.placeholder") + "\n\n" + text("update.unknown.nothingChanged"));
    EXPECT_EQ(recorded.shown.front().box->buttons().size(), 1);
    QTest::qWait(50);
    EXPECT_EQ(recorded.fetches, 0);
    EXPECT_FALSE(labels.contains(text("menu.checkingUpdate")));
    EXPECT_EQ(AccessKeys::plain(item->text()), text("menu.checkUpdate"));
    EXPECT_TRUE(item->isEnabled());
}

// While the query is held the item reads as checking and is disabled; triggering it and calling
// run() both leave the start count at one. The sink's snapshot proves the label and enabled state
// were restored before the alert appeared.
TEST(UpdateCommand, ItemShowsTheRunningCheckAndIsBackBeforeTheAlert) {
    Window w;
    UpdateCheckAction action;
    QAction* item = installUpdateItem(w.window, action);
    Recorded recorded(action, item);
    HeldFetch fetch;
    // Turns Recorded's placeholder off and puts the held query in place of its counting one,
    // keeping its alert sink.
    auto environment = action.environment();
    environment.placeholder = false;
    environment.fetch = fetch.function();
    action.setEnvironment(environment);

    item->trigger();
    EXPECT_EQ(AccessKeys::plain(item->text()), text("menu.checkingUpdate"));
    EXPECT_FALSE(item->isEnabled());
    ASSERT_TRUE(waitFor([&] { return fetch.started() == 1; }));
    item->trigger();  // disabled: nothing happens
    action.run();     // another way in: dropped
    QTest::qWait(100);
    EXPECT_EQ(fetch.started(), 1);
    EXPECT_EQ(AccessKeys::plain(item->text()), text("menu.checkingUpdate"));

    fetch.release();
    ASSERT_TRUE(waitFor([&] { return !recorded.shown.empty(); }));
    EXPECT_EQ(recorded.shown.front().itemText, text("menu.checkUpdate"));
    EXPECT_TRUE(recorded.shown.front().itemEnabled);
    EXPECT_EQ(recorded.shown.size(), 1u);
}

// installUpdateItem without an action drives UpdateCheckAction::shared(); the saved environment is
// restored before Recorded goes out of scope, because Recorded's lambdas capture it.
TEST(UpdateCommand, DrivesTheSharedAction) {
    Window w;
    UpdateCheckAction& shared = UpdateCheckAction::shared();
    const auto saved = shared.environment();
    QAction* item = installUpdateItem(w.window);
    {
        Recorded recorded(shared, item);
        item->trigger();
        EXPECT_EQ(recorded.shown.size(), 1u);
        shared.setEnvironment(saved);
    }
    EXPECT_EQ(w.window.helpMenu()->actions().last(), item);
}

using Language = quenwick::testing::LanguageScope;

// Saves only when the environment variable names a directory; otherwise nothing is written.
void saveForPeople(QWidget& widget, const QString& name) {
    if (const char* dir = std::getenv("QUENWICK_SCREENSHOT_DIR")) {
        EXPECT_TRUE(widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
    }
}

// Returns the one message box under the window, or null when there are none or several, and
// expects it to be a visible window-modal sheet.
QMessageBox* onlySheet(MainWindow& window) {
    const auto boxes = window.findChildren<QMessageBox*>();
    if (boxes.size() != 1) return nullptr;
    EXPECT_EQ(boxes.front()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(boxes.front()->isVisible());
    return boxes.front();
}

// The real presenter: each alert becomes a sheet on the main window. With QUENWICK_SCREENSHOT_DIR
// set, the alerts are also saved there for a person to look at.
void expectSheets(const char* language, const QString& unknownTitle, const QString& openText) {
    // The language scope is entered before the window is built so all its texts use that language.
    Language scope(language);
    Window w;
    UpdateCheckAction action;
    auto environment = action.environment();
    environment.placeholder = true;
    // The real presenter, so the alerts are actual sheets on the window.
    environment.showAlert = &AlertPresenter::show;
    action.setEnvironment(environment);
    QAction* item = installUpdateItem(w.window, action);

    item->trigger();
    QPointer<QMessageBox> box = onlySheet(w.window);
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box->text(), unknownTitle);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    saveForPeople(*box, QStringLiteral("update_unknown_%1.png").arg(language));
    box->buttons().front()->click();
    // Delivering deferred deletions first means a box removed with deleteLater also counts as
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());

    environment.placeholder = false;
    environment.downloadPage = [](const std::string& code) {
        return UpdateCheck::downloadPageURL(code, "updates.example.org", "www.example.org");
    };
    action.setEnvironment(environment);
    // An available update with a known page must give two buttons with Open as the default.
    action.present(UpdateCheck::Status::updateAvailable("1.2", "1.1"));
    box = onlySheet(w.window);
    ASSERT_FALSE(box.isNull());
    ASSERT_EQ(box->buttons().size(), 2);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), openText);
    saveForPeople(*box, QStringLiteral("update_available_%1.png").arg(language));
    // The escape button closes the sheet; the box must then be destroyed like the first one.
    box->escapeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(UpdateCommand, AlertsAreSheetsOnTheWindowInEnglish) {
    expectSheets("en", QStringLiteral("Could not check for updates"),
                 QStringLiteral("Open Download Page"));
}

TEST(UpdateCommand, AlertsAreSheetsOnTheWindowInJapanese) {
    expectSheets("ja", QStringLiteral("アップデートを確認できませんでした"),
                 QStringLiteral("ダウンロードページを開く"));
}

}  // namespace
}  // namespace quenwick
