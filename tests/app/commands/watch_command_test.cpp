/*
 * Tests installWatchItem, the checkable View menu item that turns background watching on or off.
 * Recorded builds a WatchSwitch over an autostart entry inside a fresh temporary directory,
 * removed on destruction, and records each start or stop request instead of running a watcher. The
 * tests check that triggering the item writes the entry and starts or stops, that opening the menu
 * rereads the entry, and that a failed write keeps the check mark and shows an alert.
 */
#include "app/commands/watch_command.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <filesystem>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "app_test_support.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"
#include "watch/autostart.h"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// The switch over a real entry file in a temporary directory; starting and stopping recorded.
struct Recorded {
    fs::path dir;
    fs::path entry;
    std::vector<bool> started;

    Recorded() {
        // mkdtemp replaces the trailing X characters in place, which is why the pattern is a
        // mutable string.
        std::string pattern = (fs::temp_directory_path() / "qwk-watch-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        entry = dir / "autostart" / Watch::autostartEntryName;
    }
    // The error_code overload keeps cleanup from throwing in a destructor.
    ~Recorded() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    WatchSwitch watchSwitch() {
        WatchSwitch s;
        s.isOn = [this] { return Watch::watchingEnabled(entry); };
        s.setOn = [this](bool on) { return Watch::setWatchingEnabled(entry, on); };
        s.startOrStop = [this](bool on) { started.push_back(on); };
        return s;
    }
};

TEST(WatchCommand, TheViewMenuItemWritesTheEntryAndStartsOrStopsTheWatcher) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    Recorded recorded;
    QAction* item = installWatchItem(window, recorded.watchSwitch());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AccessKeys::plain(item->text()).toStdString(), L10n::text("menu.watchInBackground"));
    EXPECT_TRUE(window.viewMenu()->actions().contains(item));
    EXPECT_TRUE(item->isCheckable());
    // Checked at install although no entry file has been written yet.
    EXPECT_TRUE(item->isChecked());  // on by default once installed

    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Watch::watchingEnabled(recorded.entry));
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    // After turning watching back on no entry file remains, the same state as at install when the
    // item was already checked.
    EXPECT_FALSE(fs::exists(recorded.entry));
    EXPECT_EQ(recorded.started, (std::vector<bool>{false, true}));
}

// A change made to the entry outside the item shows only when the View menu is about to show, and
// it requests no start or stop.
TEST(WatchCommand, TheCheckMarkFollowsTheEntryWrittenElsewhere) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    Recorded recorded;
    QAction* item = installWatchItem(window, recorded.watchSwitch());
    ASSERT_TRUE(item->isChecked());
    // setWatchingEnabled returns an error_code that converts to false on success.
    ASSERT_FALSE(Watch::setWatchingEnabled(recorded.entry, false));  // another session, a tool
    emit window.viewMenu()->aboutToShow();
    EXPECT_FALSE(item->isChecked());
    ASSERT_FALSE(Watch::setWatchingEnabled(recorded.entry, true));
    emit window.viewMenu()->aboutToShow();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(recorded.started.empty());
}

TEST(WatchCommand, AnEntryThatCannotBeWrittenLeavesTheSwitchAsItWas) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    Recorded recorded;
    WatchSwitch failing = recorded.watchSwitch();
    // Every write fails with a read-only file system error.
    failing.setOn = [](bool) { return std::make_error_code(std::errc::read_only_file_system); };
    QAction* item = installWatchItem(window, failing);
    // The check mark stays, no start or stop is requested, and an alert named watchSwitchAlert
    // carries the error's message.
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(recorded.started.empty());
    auto* alert = window.findChild<QMessageBox*>(QStringLiteral("watchSwitchAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(),
              L10n::text("watch.error.switch",
                         {std::make_error_code(std::errc::read_only_file_system).message()}));
    alert->close();
}

}  // namespace
}  // namespace quenwick
