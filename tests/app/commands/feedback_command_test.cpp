/*
 * Tests the feedback item that installFeedbackItem adds to the Help menu: where it sits, that it
 * opens the shared FeedbackWindow on the choose step with the store's disks, and that a
 * development switch opens that window once, on the first disk list. The fixture swaps the shared
 * window's clipboard, mail-app and environment seams for inert ones and puts the saved seams back
 * afterwards, so no test copies, launches mail or reads the real environment.
 */
#include "app/commands/feedback_command.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <atomic>
#include <memory>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/access_keys.h"
#include "app/views/feedback_window.h"
#include "app_test_support.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"
#include "platform/feedback_action.h"

namespace quenwick {
namespace {

using FeedbackReport::Step;
using testing::waitFor;

class FeedbackCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied before anything is replaced, so TearDown can restore the seams exactly as they
        // were.
        saved_ = FeedbackWindow::shared().seams();
        auto& seams = FeedbackWindow::shared().seams();
        seams.clipboard = [](const QString&) {};
        seams.openMailApp = [](const FeedbackReport::Environment&) { return false; };
        seams.environment = [](const char*) { return std::optional<std::string>(); };
    }
    void TearDown() override {
        if (auto* window = FeedbackWindow::shared().window()) window->close();
        // Delivering the posted deferred deletions makes a window closed above go away now, so
        // window() is null before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FeedbackWindow::shared().seams() = saved_;
    }

  private:
    FeedbackChooser::Seams saved_;
};

// Runs one scan to its end.
void scan(DiskStore& store) {
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return !store.isScanning(); }));
}

TEST_F(FeedbackCommand, HelpMenuItemFollowsTheSeparatorAfterHelpAndOpensTheChoosePage) {
    DiskStore store(testing::returning(fixtures::all()));
    testing::makeQuiet(store);
    MainWindow window(store);
    // A command installed earlier in the same group stays after the feedback item.
    QAction* later = window.helpMenu()->addAction(QStringLiteral("later item"));
    QAction* item = installFeedbackItem(window, store);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AccessKeys::plain(item->text()).toStdString(), L10n::text("menu.feedback"));
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_TRUE(item->isEnabled());

    const auto actions = window.helpMenu()->actions();
    const auto at = actions.indexOf(item);
    // At least two actions before the item, so the index at - 2 below is valid.
    ASSERT_GE(at, 2);
    EXPECT_TRUE(actions[at - 1]->isSeparator());
    EXPECT_EQ(actions[at - 2], window.helpAction());
    // Checked first, so reading actions[at + 1] stays in range.
    ASSERT_LT(at + 1, actions.size());
    EXPECT_EQ(actions[at + 1], later);

    // With no disks listed yet the window still opens.
    item->trigger();
    ASSERT_NE(FeedbackWindow::shared().window(), nullptr);
    EXPECT_TRUE(FeedbackWindow::shared().window()->env().disks.empty());
    EXPECT_EQ(FeedbackWindow::shared().window()->step(), Step::choose());

    scan(store);
    item->trigger();
    const auto* shown = FeedbackWindow::shared().window();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->env(), FeedbackAction::environment(store.disks()));
    EXPECT_EQ(shown->env().disks.size(), fixtures::all().size());
    EXPECT_EQ(shown->step(), Step::choose());
}

TEST_F(FeedbackCommand, DevelopmentSwitchOpensOnceOnTheFirstDiskList) {
    struct Case {
        std::optional<std::string> value;
        std::optional<Step> expected;  // absent: no window
    };
    // "browser" opens the browser step; any other set value, here "1" or an empty one, opens the
    // choose step; an unset variable opens nothing.
    const std::vector<Case> cases = {
        {std::string("browser"), Step::browser(false)},
        {std::string("1"), Step::choose()},
        {std::string(""), Step::choose()},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // One disk at first, two on every later scan, so the list changes each time.
        auto scans = std::make_shared<std::atomic<int>>(0);
        DiskStore store([scans](const std::optional<HistoryStore>&) {
            std::vector<DiskInfo> disks = {fixtures::healthyBuiltIn()};
            // Post-increment: the first scan sees 0 and returns one disk; each later scan returns
            // two.
            if ((*scans)++ > 0) disks.push_back(fixtures::cautionWorn());
            return disks;
        });
        testing::makeQuiet(store);
        MainWindow window(store);
        int asked = 0;
        installFeedbackItem(window, store, [&](const char* name) {
            ++asked;
            // Only QWK_OPEN_FEEDBACK gets an answer; every other name looked up reads as unset.
            return std::string(name) == "QWK_OPEN_FEEDBACK" ? c.value : std::nullopt;
        });
        scan(store);
        EXPECT_GE(asked, 1);
        auto* shown = FeedbackWindow::shared().window();
        if (!c.expected) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr) << c.value.value_or("<none>");
        EXPECT_EQ(shown->step(), *c.expected);
        // The window opened on the first scan's list, which held one disk.
        EXPECT_EQ(shown->env().disks.size(), 1u);

        // Closed by the user, it stays closed when the list changes again.
        shown->close();
        // Without this the closed window would still be reported by window() and the check below
        // would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scan(store);
        EXPECT_EQ(store.disks().size(), 2u);
        EXPECT_EQ(FeedbackWindow::shared().window(), nullptr);
    }
}

}  // namespace
}  // namespace quenwick
