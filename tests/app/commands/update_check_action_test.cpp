/*
 * Tests UpdateCheckAction through an Environment whose query, download-page builder and alert
 * presenter are test doubles, so each test sees which alert appears, with which buttons, and which
 * page would open. TestAction installs the doubles in its constructor, and setFetch or
 * setPlaceholder swap one field while keeping the rest. HeldFetch blocks the worker-thread query
 * until the test hands it an outcome, which lets a test watch the checking state while a query is
 * in flight. ShownAlert owns each box and its completion so a button can be pressed later by its
 * text, and OpenedPages swaps the process-wide URL opener for a recorder and restores it on
 * destruction.
 */
#include "app/commands/update_check_action.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/url_seam.h"
#include "app_test_support.h"
#include "core/text/l10n.h"
#include "core/update/app_version.h"

namespace quenwick {
namespace {

using testing::waitFor;
using Status = UpdateCheck::Status;
using FetchOutcome = UpdateCheck::FetchOutcome;

// Looks up a localized string by key, so expected texts follow whatever language the test has
// selected.
QString text(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

// A query that blocks its worker thread until the test hands it an outcome.
class HeldFetch {
  public:
    // The returned function runs on the action's worker thread: it counts the start, wakes anyone
    // waiting, then sleeps until release() stores an outcome. Resetting the outcome after taking
    // it makes each release satisfy exactly one query, so a later query blocks again until its own
    // release.
    UpdateCheckAction::FetchFunction function() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return outcome_.has_value(); });
            FetchOutcome outcome = *outcome_;
            outcome_.reset();
            return outcome;
        };
    }
    // Called on the test thread; the waiting query rechecks outcome_ under the same mutex after
    // the notify.
    void release(FetchOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        changed_.notify_all();
    }
    // Read under the mutex because the worker thread increments the count.
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<FetchOutcome> outcome_;
    int started_ = 0;
};

// What an alert showed, kept with the box so a test can choose a button.
struct ShownAlert {
    std::unique_ptr<QMessageBox> box;
    AlertPresenter::Completion completion;
    // Filled in inside showAlert, so it records whether the action still reported checking at the
    // moment the alert was presented.
    bool checkingWhenShown = false;

    QString title() const { return box->text(); }
    QString body() const { return box->informativeText(); }
    // Sorted so comparisons do not depend on the order in which QMessageBox lays out its buttons.
    QStringList buttonTexts() const {
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        texts.sort();
        return texts;
    }
    // Hands the matching button to the completion as a click would; a text that matches no button
    // records a non-fatal failure and calls nothing.
    void choose(const QString& buttonText) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) return completion(button);
        }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    }
};

// An action whose query, download page and alert are the test's.
struct TestAction {
    // Defaults: a real host, a query that should never run (it counts itself and reports
    // unreachable), a download page built from fixed test hosts, and an alert sink that keeps the
    // box instead of showing it.
    TestAction() {
        UpdateCheckAction::Environment environment;
        environment.placeholder = false;
        // The counter is atomic because this lambda runs on the worker thread while the test reads
        // it on the main thread.
        environment.fetch = [this] {
            ++unexpectedFetches;
            return FetchOutcome::unreachable();
        };
        environment.downloadPage = [](const std::string& language) {
            return UpdateCheck::downloadPageURL(language, "updates.example.org", "www.example.org");
        };
        // The box is adopted into a unique_ptr, so every alert lives until the TestAction is
        // destroyed.
        environment.showAlert = [this](QMessageBox* box, AlertPresenter::Completion completion) {
            alerts.push_back(
                {std::unique_ptr<QMessageBox>(box), std::move(completion), action.isChecking()});
        };
        action.setEnvironment(std::move(environment));
    }
    // Copies the current environment, changes one field and sets it back, so the other doubles
    // stay in place.
    void setFetch(UpdateCheckAction::FetchFunction fetch) {
        auto environment = action.environment();
        environment.fetch = std::move(fetch);
        action.setEnvironment(std::move(environment));
    }
    void setPlaceholder() {
        auto environment = action.environment();
        environment.placeholder = true;
        action.setEnvironment(std::move(environment));
    }

    UpdateCheckAction action;
    std::vector<ShownAlert> alerts;
    std::atomic<int> unexpectedFetches = 0;
};

// Records the pages the alert asks the desktop to open.
class OpenedPages {
  public:
    // The previous opener is saved before being replaced so the destructor can put it back;
    // copying is deleted so only one object restores it.
    OpenedPages() : saved_(app::urlOpener()) {
        app::urlOpener() = [this](const std::string& uri) {
            pages.push_back(uri);
            return true;
        };
    }
    ~OpenedPages() { app::urlOpener() = saved_; }
    OpenedPages(const OpenedPages&) = delete;
    OpenedPages& operator=(const OpenedPages&) = delete;
    std::vector<std::string> pages;

  private:
    app::URLOpener saved_;
};

using Language = quenwick::testing::LanguageScope;

// The alert must be in the list right after run(), with no event-loop turn; the short wait
// afterwards gives any stray query time to start, and the spy confirms the checking flag never
// changed.
TEST(UpdateCheckAction, PlaceholderHostTellsAtOnceWithoutAQuery) {
    TestAction t;
    t.setPlaceholder();
    QSignalSpy checking(&t.action, &UpdateCheckAction::isCheckingChanged);

    t.action.run();

    ASSERT_EQ(t.alerts.size(), 1u) << "shown before the event loop runs again";
    const ShownAlert& alert = t.alerts.front();
    EXPECT_EQ(alert.title(), text("update.unknown.title"));
    EXPECT_EQ(alert.body(),
              text("update.unknown.placeholder") + "\n\n" + text("update.unknown.nothingChanged"));
    EXPECT_EQ(alert.buttonTexts(), QStringList{text("update.button.ok")});
    QTest::qWait(50);
    EXPECT_EQ(t.unexpectedFetches, 0);
    EXPECT_EQ(checking.count(), 0);
    EXPECT_FALSE(t.action.isChecking());
}

// The held query keeps the check running, so the two extra run() calls arrive while isChecking is
// true and must be dropped; the spy then shows one change to true and, after release, one change
// to false that comes before the alert.
TEST(UpdateCheckAction, OneQueryAtATimeAndCheckingEndsBeforeTheAlert) {
    TestAction t;
    HeldFetch fetch;
    t.setFetch(fetch.function());
    QSignalSpy checking(&t.action, &UpdateCheckAction::isCheckingChanged);

    t.action.run();
    EXPECT_TRUE(t.action.isChecking());
    // waitFor keeps the event loop turning until the worker has entered the query, so the later
    // count of one is meaningful.
    ASSERT_TRUE(waitFor([&] { return fetch.started() == 1; }));
    t.action.run();
    t.action.run();
    QTest::qWait(100);
    EXPECT_EQ(fetch.started(), 1) << "a second request during a check starts nothing";
    EXPECT_TRUE(t.alerts.empty());
    EXPECT_EQ(checking.count(), 1) << "the signal fires only for a different value";

    fetch.release(FetchOutcome::unreachable());
    ASSERT_TRUE(waitFor([&] { return !t.alerts.empty(); }));
    EXPECT_FALSE(t.alerts.front().checkingWhenShown);
    EXPECT_FALSE(t.action.isChecking());
    // Exactly two changes: true when the check began and false when it ended.
    ASSERT_EQ(checking.count(), 2);
    EXPECT_EQ(checking.at(0).at(0).toBool(), true);
    EXPECT_EQ(checking.at(1).at(0).toBool(), false);
    // A query that failed in transport is told as offline, not as the placeholder build.
    EXPECT_EQ(t.alerts.front().body(),
              text("update.unknown.offline") + "\n\n" + text("update.unknown.nothingChanged"));
    EXPECT_EQ(t.alerts.size(), 1u);

    // Once the outcome is in, the next request runs a new query.
    t.action.run();
    // A second start proves a fresh query ran, and noAnswer is reported with its own body,
    // distinct from the offline one.
    ASSERT_TRUE(waitFor([&] { return fetch.started() == 2; }));
    fetch.release(FetchOutcome::noAnswer());
    ASSERT_TRUE(waitFor([&] { return t.alerts.size() == 2; }));
    EXPECT_EQ(t.alerts.back().body(),
              text("update.unknown.noAnswer") + "\n\n" + text("update.unknown.nothingChanged"));
}

// 9999.0 is taken to be newer than the build's version, so the outcome is an available update; the
// expected title and body come from UpdateCheck rather than fixed strings.
TEST(UpdateCheckAction, ANewerVersionOffersTheDownloadPage) {
    const auto current = AppVersion::current();
    // The expected Status is built from the current version, so it must parse.
    ASSERT_TRUE(current.has_value()) << "the build's version must pass the filter";
    TestAction t;
    t.setFetch([] { return FetchOutcome::version("9999.0"); });
    OpenedPages opened;
    // The English scope fixes the language passed to the download-page builder, which determines
    // the expected page.
    Language english("en");

    t.action.run();
    ASSERT_TRUE(waitFor([&] { return !t.alerts.empty(); }));
    ShownAlert& alert = t.alerts.front();
    const Status status = Status::updateAvailable("9999.0", *current);
    EXPECT_EQ(alert.title().toStdString(), UpdateCheck::panelTitle(status));
    EXPECT_EQ(alert.body().toStdString(), UpdateCheck::panelBody(status, false));
    EXPECT_EQ(alert.buttonTexts(),
              QStringList({text("update.button.later"), text("update.button.open")}));
    // Open must be the default button with the accept role, so the default action of the box opens
    // the page.
    ASSERT_NE(alert.box->defaultButton(), nullptr);
    EXPECT_EQ(alert.box->defaultButton()->text(), text("update.button.open"));
    EXPECT_EQ(alert.box->buttonRole(alert.box->defaultButton()), QMessageBox::AcceptRole);

    // Choosing Open passes that button to the completion, which calls the recorded opener with the
    // English page.
    alert.choose(text("update.button.open"));
    EXPECT_EQ(opened.pages,
              std::vector<std::string>{"https://www.example.org/en/quenwick/linux/update"});
}

// present() is called directly with a status, skipping the query; under Japanese the opened page
// has no language segment in its path, unlike the English one.
TEST(UpdateCheckAction, TheJapaneseLanguageOpensTheJapanesePage) {
    TestAction t;
    OpenedPages opened;
    Language japanese("ja");
    // Guards that the scope really changed the preferred language before the localized texts are
    // compared.
    ASSERT_EQ(L10n::preferredLanguage(), "ja");

    t.action.present(Status::updateAvailable("2.0", "1.0"));
    ASSERT_EQ(t.alerts.size(), 1u);
    ShownAlert& alert = t.alerts.front();
    EXPECT_EQ(alert.box->defaultButton()->text(), QStringLiteral("ダウンロードページを開く"));
    EXPECT_EQ(alert.title(), QStringLiteral("Quenwick 2.0 が公開されています"));
    alert.choose(QStringLiteral("ダウンロードページを開く"));
    EXPECT_EQ(opened.pages,
              std::vector<std::string>{"https://www.example.org/quenwick/linux/update"});
}

// The first alert is answered with Later and the second's completion gets a null button, as for a
// box dismissed without a choice; neither may open a page.
TEST(UpdateCheckAction, LaterOrClosingOpensNothing) {
    TestAction t;
    OpenedPages opened;
    t.action.present(Status::updateAvailable("2.0", "1.0"));
    t.action.present(Status::updateAvailable("2.0", "1.0"));
    ASSERT_EQ(t.alerts.size(), 2u);
    t.alerts[0].choose(text("update.button.later"));
    t.alerts[1].completion(nullptr);
    EXPECT_TRUE(opened.pages.empty());
}

TEST(UpdateCheckAction, WithoutADownloadPageAnUpdateGetsOnlyOK) {
    TestAction t;
    auto environment = t.action.environment();
    // A builder returning no value means no download page is known for any language.
    environment.downloadPage = [](const std::string&) { return std::optional<std::string>(); };
    t.action.setEnvironment(environment);
    OpenedPages opened;

    t.action.present(Status::updateAvailable("2.0", "1.0"));
    ASSERT_EQ(t.alerts.size(), 1u);
    EXPECT_EQ(t.alerts.front().buttonTexts(), QStringList{text("update.button.ok")});
    t.alerts.front().choose(text("update.button.ok"));
    EXPECT_TRUE(opened.pages.empty());
}

// An up-to-date status offers only OK even though the default environment can build a page.
TEST(UpdateCheckAction, UpToDateGetsOnlyOKEvenWithADownloadPage) {
    TestAction t;
    OpenedPages opened;
    t.action.present(Status::upToDate("1.0"));
    ASSERT_EQ(t.alerts.size(), 1u);
    EXPECT_EQ(t.alerts.front().title().toStdString(),
              UpdateCheck::panelTitle(Status::upToDate("1.0")));
    EXPECT_EQ(t.alerts.front().buttonTexts(), QStringList{text("update.button.ok")});
    t.alerts.front().choose(text("update.button.ok"));
    EXPECT_TRUE(opened.pages.empty());
}

TEST(UpdateCheckAction, TheProductBuildHasNoUpdateService) {
    // The build default: the update host is a name that never resolves.
    const auto product = UpdateCheckAction::Environment::product();
    // product() takes its placeholder flag from UpdateCheck::hostIsPlaceholder(), and shared()
    // returns the same object on every call.
    EXPECT_EQ(product.placeholder, UpdateCheck::hostIsPlaceholder());
    EXPECT_EQ(&UpdateCheckAction::shared(), &UpdateCheckAction::shared());
    // A placeholder build offers no download page in either language.
    if (product.placeholder) {
        EXPECT_FALSE(product.downloadPage("ja").has_value());
        EXPECT_FALSE(product.downloadPage("en").has_value());
    }
}

}  // namespace
}  // namespace quenwick
