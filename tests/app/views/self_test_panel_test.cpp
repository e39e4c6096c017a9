// The card's self-test controls with a fake transport, a fake clock and a scheduler the test
// runs by hand: which disks offer the buttons, what a start and a stop send, the progress bar
// following the disk's own progress in place, one look of the store when the test ends, and
// looks at the progress at least ten seconds apart.
#include "app/views/self_test_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <deque>
#include <mutex>

#include "app/disk_store.h"
#include "app/self_test_controller.h"
#include "app/theme/qw_buttons.h"
#include "app/views/access_keys.h"
#include "app/views/content_view.h"
#include "app/views/disk_card.h"
#include "app/views/text_label.h"
#include "app_test_support.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

using namespace std::chrono_literals;

namespace quenwick {
namespace {

using Sent = platform::SelfTestMode::Sent;
using testing::waitFor;

// The transport: what was sent and asked, answered when the test says.
class FakeTransport : public SelfTestTransport {
  public:
    // Records every send and poll the controller makes, in order. It holds back their completion
    // callbacks so the test answers each one when and how it chooses. The Fixture owns this
    // record; the controller owns the FakeTransport that refers to it.
    struct Shared {
        std::vector<std::pair<std::string, int>> sent;
        std::deque<SendDone> sendAnswers;
        std::vector<std::string> polled;
        std::deque<PollDone> pollAnswers;
    };
    explicit FakeTransport(Shared& shared) : shared_(shared) {}
    // Nothing is answered here. answerSend later pops the oldest callback, so sends are answered
    // first in, first out.
    void send(const std::string& disk, int action, SendDone done) override {
        shared_.sent.emplace_back(disk, action);
        shared_.sendAnswers.push_back(std::move(done));
    }
    // As with sends, answering a poll is left to lookAnswers or to the test itself.
    void poll(const std::string& disk, PollDone done) override {
        shared_.polled.push_back(disk);
        shared_.pollAnswers.push_back(std::move(done));
    }

  private:
    Shared& shared_;
};

// The defaults describe an extended test of 112 minutes, which the card words as "1 hour 52
// minutes".
Sent accepted(std::uint32_t shortMinutes = 2, std::uint32_t extendedMinutes = 112) {
    Sent s;
    s.kind = Sent::Kind::answered;
    s.answer.code = QW_SELF_TEST_OK;
    s.answer.info.supported = 1;
    s.answer.info.short_minutes = shortMinutes;
    s.answer.info.extended_minutes = extendedMinutes;
    return s;
}

// The machine: the store's disks, and the one-disk looks it takes (which record history).
struct Fixture {
    // The first look function returns every disk. The second serves one-disk looks: it records the
    // set of names asked for and returns only the disks whose bsdName is in that set. Both read
    // under the mutex because the store may call them from its worker thread. mutex, disks_ and
    // storeLooks are declared before store, so they are built before the store can call either
    // lambda.
    explicit Fixture(std::vector<DiskInfo> disks)
        : disks_(std::move(disks)),
          store(
              [this](const std::optional<HistoryStore>&) {
                  std::lock_guard lock(mutex);
                  return disks_;
              },
              [this](const std::optional<HistoryStore>&, const std::set<std::string>& names) {
                  std::lock_guard lock(mutex);
                  storeLooks.push_back(names);
                  std::vector<DiskInfo> found;
                  for (const DiskInfo& d : disks_)
                      if (names.contains(d.bsdName)) found.push_back(d);
                  return found;
              }),
          view(store) {
        testing::makeQuiet(store);
        // The view's controller gets a transport, a clock and a scheduler that the test drives.
        // Time moves only when now is changed, and a scheduled task runs only inside runScheduled.
        SelfTestController* c = view.selfTests();
        c->setTransport(std::make_unique<FakeTransport>(transport));
        c->setClock([this] { return now; });
        c->setScheduler([this](std::chrono::milliseconds delay, std::function<void()> task) {
            delays.push_back(delay);
            tasks.push_back(std::move(task));
        });
        // The confirm hook is static and outlives this fixture unless the destructor clears it. It
        // records each question's title and answers with confirm.
        SelfTestPanel::setConfirm([this](QWidget*, const std::string& title, const std::string&) {
            questions.push_back(title);
            return confirm;
        });
        view.resize(720, 760);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        store.rescan();
        // Tests look cards up by name, so the scan and every pending card must be finished before
        // the constructor returns.
        EXPECT_TRUE(waitFor([&] { return !store.isScanning() && !view.hasPendingCards(); }));
    }
    ~Fixture() {
        // The hook captures this, so leaving it set would let later code call into a destroyed
        // fixture.
        SelfTestPanel::setConfirm({});
        // A look of the store's still on its worker thread would find this fixture gone.
        EXPECT_TRUE(waitFor([&] { return !store.isScanningDisks(); }));
    }

    // The machine's disks from now on, as the store's own looks find them.
    void setDisks(std::vector<DiskInfo> disks) {
        // Only later looks see the new list. Cards already built keep what they showed until the
        // store looks again.
        std::lock_guard lock(mutex);
        disks_ = std::move(disks);
    }
    std::vector<std::set<std::string>> looks() {
        // Returns a copy because the worker thread may append while the test reads.
        std::lock_guard lock(mutex);
        return storeLooks;
    }
    QWidget* card(const std::string& name) const {
        // Cards are named "card-" plus the disk's bsdName, e.g. "card-sdc". Returns null when no
        // such card exists.
        return view.findChild<QWidget*>(QStringLiteral("card-") + QString::fromStdString(name));
    }
    template <typename T = QWidget>
    T* in(const std::string& disk, const char* name) const {
        QWidget* c = card(disk);
        // findChild searches every depth under the card. Returns null if either the card or the
        // named child is missing.
        return c ? c->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Shown within its card (the card itself is shown with the view).
    bool shows(const std::string& disk, const char* name) const {
        QWidget* w = in(disk, name);
        // Visibility is judged relative to the card, so a control counts as shown even when the
        // card is scrolled out of view.
        return w && w->isVisibleTo(card(disk));
    }
    // Runs the scheduled tasks that are due (all of them), as the timer would.
    void runScheduled() {
        // The list is moved out before anything runs. A task that schedules another therefore adds
        // it to a fresh list, to run on the next call rather than now. clear() guarantees the
        // moved-from vector is empty.
        auto due = std::move(tasks);
        tasks.clear();
        for (auto& task : due) task();
    }
    // The next look at the progress: ten seconds on, the timer fires, the disk answers.
    void lookAnswers(const DiskInfo& disk) {
        // Moving the clock ten seconds makes the look due. The task then asks the transport, and
        // the oldest poll callback is answered with the given disk.
        now += 10s;
        runScheduled();
        // An ASSERT in a void helper returns only from the helper. The calling test records the
        // failure and carries on.
        ASSERT_FALSE(transport.pollAnswers.empty()) << "no look was taken";
        auto done = std::move(transport.pollAnswers.front());
        transport.pollAnswers.pop_front();
        done(disk);
    }
    void answerSend(const Sent& sent) {
        ASSERT_FALSE(transport.sendAnswers.empty());
        auto done = std::move(transport.sendAnswers.front());
        transport.sendAnswers.pop_front();
        done(sent);
    }

    std::mutex mutex;
    std::vector<DiskInfo> disks_;
    std::vector<std::set<std::string>> storeLooks;
    DiskStore store;
    ContentView view;
    FakeTransport::Shared transport;
    // Starts one hour after the clock's epoch and changes only when a test moves it.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // Every delay the controller asked for, in order, including those whose tasks have already
    // run.
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> tasks;
    std::vector<std::string> questions;
    bool confirm = true;
};

// startButtons expects both the short and the extended button. stopButton expects the Stop button
// and the progress bar together.
struct OfferCase {
    const char* name;
    DiskInfo disk;
    bool startButtons;
    bool stopButton;
};

class SelfTestOfferTest : public ::testing::TestWithParam<OfferCase> {};

TEST_P(SelfTestOfferTest, ButtonsOnlyWhereTheDiskOffersTestsAndNoneRuns) {
    const OfferCase& c = GetParam();
    Fixture f({c.disk});
    const std::string name = c.disk.bsdName;
    ASSERT_NE(f.card(name), nullptr);
    EXPECT_EQ(f.shows(name, "shortTestButton"), c.startButtons) << c.name;
    EXPECT_EQ(f.shows(name, "extendedTestButton"), c.startButtons) << c.name;
    EXPECT_EQ(f.shows(name, "stopTestButton"), c.stopButton) << c.name;
    EXPECT_EQ(f.shows(name, "selfTestBar"), c.stopButton) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SelfTestOfferTest,
    ::testing::Values(
        OfferCase{"NVMe without a self-test log (no Device Self-test)", fixtures::healthyBuiltIn(),
                  false, false},
        OfferCase{"NVMe with its self-test log", fixtures::nvmeSelfTests(), true, false},
        OfferCase{"NVMe running an extended test", fixtures::nvmeSelfTests(2, 40), false, true},
        OfferCase{"SATA offering self-tests", fixtures::sataSelfTests(), true, false},
        OfferCase{"SATA without self-tests (byte 367 bit 4 clear)",
                  fixtures::sataSelfTests(0x00, false), false, false},
        OfferCase{"SATA running a test, 60 % to go", fixtures::sataSelfTests(0xF6), false, true},
        OfferCase{"SATA read without its self-test bytes", fixtures::sataHealthyCable(), false,
                  false},
        OfferCase{"unreadable", fixtures::unreadableNeedsAdmin(), false, false}));

TEST(SelfTestControls, StartAsksFirstThenSendsTheTestAsked) {
    Fixture f({fixtures::sataSelfTests()});
    // The first click is declined, so a question is asked and nothing reaches the transport.
    f.confirm = false;
    f.in<QPushButton>("sdc", "extendedTestButton")->click();
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_NE(f.questions[0].find("extended"), std::string::npos) << f.questions[0];
    EXPECT_TRUE(f.transport.sent.empty()) << "declined, yet sent";

    f.confirm = true;
    f.in<QPushButton>("sdc", "extendedTestButton")->click();
    ASSERT_EQ(f.transport.sent.size(), 1u);
    EXPECT_EQ(f.transport.sent[0], std::make_pair(std::string("sdc"), int(QW_SELF_TEST_EXTENDED)));
    // While the disk has not answered: nothing more can be sent, and the card says it waits.
    EXPECT_FALSE(f.in<QPushButton>("sdc", "shortTestButton")->isEnabled());
    EXPECT_TRUE(f.shows("sdc", "selfTestWaiting"));

    f.answerSend(accepted(2, 112));
    EXPECT_FALSE(f.shows("sdc", "shortTestButton"));
    EXPECT_FALSE(f.shows("sdc", "selfTestWaiting"));
    EXPECT_TRUE(f.shows("sdc", "stopTestButton"));
    // At 0 % the whole extended duration remains: 112 minutes, worded as 1 hour 52 minutes.
    EXPECT_EQ(f.in<TextLabel>("sdc", "selfTestProgress")->plainText().toStdString(),
              "0% done, about 1 hour 52 minutes left");
}

TEST(SelfTestControls, ShortButtonSendsTheShortTest) {
    Fixture f({fixtures::nvmeSelfTests()});
    // confirm defaults to true, so the click goes straight through to a send.
    f.in<QPushButton>("nvme0n1", "shortTestButton")->click();
    ASSERT_EQ(f.transport.sent.size(), 1u);
    EXPECT_EQ(f.transport.sent[0], std::make_pair(std::string("nvme0n1"), int(QW_SELF_TEST_SHORT)));
}

// ATA byte 363 from 90 % to go down to 10 %: the bar and the words follow, the card is the same
// card all along, and the keyboard focus stays on Stop.
TEST(SelfTestControls, ProgressFollowsTheDiskInPlace) {
    Fixture f({fixtures::sataSelfTests()});
    // Focus is checked later, and a window that is not active has no focus widget.
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    f.in<QPushButton>("sdc", "extendedTestButton")->click();
    f.answerSend(accepted(2, 112));
    // QPointer becomes null if the card is deleted, so a rebuilt card cannot match it at the end.
    const QPointer<QWidget> card = f.card("sdc");
    auto* stop = f.in<QPushButton>("sdc", "stopTestButton");
    stop->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), stop);

    // Each status byte is paired with the percent and words it must produce. With the 112-minute
    // test, the expected minutes match rounding up: 90 % remaining is 100.8 min, worded as 1 hour
    // 41 minutes, and 10 % remaining is 11.2 min, worded as 12 minutes.
    const struct {
        std::uint8_t status;
        int percent;
        const char* words;
    } steps[] = {{0xF9, 10, "10% done, about 1 hour 41 minutes left"},
                 {0xF5, 50, "50% done, about 56 minutes left"},
                 {0xF1, 90, "90% done, about 12 minutes left"}};
    for (const auto& step : steps) {
        // Each step moves the clock ten seconds and answers one poll, so three steps make three
        // polls.
        f.lookAnswers(fixtures::sataSelfTests(step.status));
        auto* bar = f.in<QProgressBar>("sdc", "selfTestBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), step.percent);
        EXPECT_EQ(f.in<TextLabel>("sdc", "selfTestProgress")->plainText().toStdString(),
                  step.words);
        EXPECT_EQ(bar->accessibleDescription().toStdString(), step.words);
    }
    EXPECT_EQ(f.card("sdc"), card.data()) << "a look at the progress rebuilt the card";
    EXPECT_EQ(QApplication::focusWidget(), stop);
    // Looks are not readings of this launch: the store never looked.
    EXPECT_TRUE(f.looks().empty());
    EXPECT_EQ(f.transport.polled.size(), 3u);
}

// The disk takes the abort, or the test had ended on its own before the Stop arrived: either
// way the store reads the result once and the card offers tests again.
TEST(SelfTestControls, StopSendsTheAbortAndTheStoreLooksOnce) {
    // An IDLE answer to the stop means the test had already ended. It must lead to the same result
    // as an accepted abort.
    Sent endedAlready = accepted();
    endedAlready.answer.code = QW_SELF_TEST_IDLE;
    for (const Sent& answer : {accepted(), endedAlready}) {
        SCOPED_TRACE(answer.answer.code);
        // A fresh fixture per answer keeps the sends and looks of one run out of the other.
        Fixture f({fixtures::nvmeSelfTests(2, 40)});
        ASSERT_TRUE(f.shows("nvme0n1", "stopTestButton"));
        f.in<QPushButton>("nvme0n1", "stopTestButton")->click();
        ASSERT_EQ(f.transport.sent.size(), 1u);
        EXPECT_EQ(f.transport.sent[0],
                  std::make_pair(std::string("nvme0n1"), int(QW_SELF_TEST_STOP)));

        // Set before answering, so the single look the store takes finds the disk no longer
        // testing.
        f.setDisks({fixtures::nvmeSelfTests()});
        f.answerSend(answer);
        // The store's look runs on its worker thread, so its effects are waited for rather than
        // expected at once.
        ASSERT_TRUE(waitFor([&] { return f.shows("nvme0n1", "shortTestButton"); }));
        ASSERT_TRUE(waitFor([&] { return !f.looks().empty() && !f.store.isScanningDisks(); }));
        // Exactly one look, and it asks for this disk alone.
        EXPECT_EQ(f.looks(), (std::vector<std::set<std::string>>{{"nvme0n1"}}));
        EXPECT_FALSE(f.shows("nvme0n1", "stopTestButton"));
        // The scheduled look finds nothing to follow.
        f.now += 10s;
        f.runScheduled();
        EXPECT_TRUE(f.transport.polled.empty());
    }
}

TEST(SelfTestControls, WhenTheDiskSaysDoneTheStoreLooksOnceAndTheControlsGo) {
    Fixture f({fixtures::nvmeSelfTests(1, 70)});
    ASSERT_TRUE(f.shows("nvme0n1", "selfTestBar"));
    EXPECT_EQ(f.in<QProgressBar>("nvme0n1", "selfTestBar")->value(), 70);

    // Set before the poll is answered, so the store's own look agrees with what the poll reports.
    f.setDisks({fixtures::nvmeSelfTests()});
    f.lookAnswers(fixtures::nvmeSelfTests());
    // The controls go as soon as the poll reports the test done, before the store's look has
    // returned.
    EXPECT_FALSE(f.shows("nvme0n1", "selfTestBar"));
    EXPECT_FALSE(f.shows("nvme0n1", "stopTestButton"));
    ASSERT_TRUE(waitFor([&] { return !f.looks().empty(); }));
    ASSERT_TRUE(waitFor([&] { return !f.store.isScanningDisks(); }));
    // Gives any second look time to arrive, so the exact comparison below would catch it.
    QTest::qWait(50);
    EXPECT_EQ(f.looks(), (std::vector<std::set<std::string>>{{"nvme0n1"}}));
    EXPECT_TRUE(f.shows("nvme0n1", "shortTestButton"));
    // Nothing is followed any more.
    f.now += 60s;
    f.runScheduled();
    // Still only the single poll made by lookAnswers.
    EXPECT_EQ(f.transport.polled.size(), 1u);
}

TEST(SelfTestControls, LooksAreAtLeastTenSecondsApart) {
    Fixture f({fixtures::nvmeSelfTests(2, 10)});
    // A disk already testing when the view opens has its first look scheduled straight away.
    ASSERT_EQ(f.delays.size(), 1u);
    EXPECT_GE(f.delays[0], 10s);

    // A timer that fires early brings no look: the rest of the wait is scheduled again.
    f.now += 3s;
    f.runScheduled();
    EXPECT_TRUE(f.transport.polled.empty());
    ASSERT_EQ(f.delays.size(), 2u);
    // Ten seconds from the start, less the 3 s already passed, leaves 7 s.
    EXPECT_EQ(f.delays[1], 7s);

    f.now += 7s;
    f.runScheduled();
    // At ten seconds in total the look is taken.
    ASSERT_EQ(f.transport.polled.size(), 1u);
    // No second look is asked while the first is under way.
    EXPECT_TRUE(f.tasks.empty());
    // Answered by hand, because lookAnswers would move the clock another ten seconds.
    auto done = std::move(f.transport.pollAnswers.front());
    f.transport.pollAnswers.pop_front();
    done(fixtures::nvmeSelfTests(2, 20));
    // The next look is scheduled only once the answer arrives, again at least ten seconds away.
    ASSERT_EQ(f.delays.size(), 3u);
    EXPECT_GE(f.delays[2], 10s);
    EXPECT_EQ(f.in<QProgressBar>("nvme0n1", "selfTestBar")->value(), 20);
}

TEST(SelfTestControls, ARefusedLookIsNotRepeated) {
    Fixture f({fixtures::nvmeSelfTests(2, 30)});
    DiskInfo refused = fixtures::nvmeSelfTests();
    // An unreadable outcome from a failed open.
    refused.outcome =
        ReadOutcome::unreadable(UnreadableReason::failed(13, UnreadableReason::Origin::openErrno));
    f.lookAnswers(refused);
    EXPECT_TRUE(f.tasks.empty()) << "another look, another password prompt";
    // Nothing new is known, so the card keeps its last progress and Stop stays.
    EXPECT_EQ(f.in<QProgressBar>("nvme0n1", "selfTestBar")->value(), 30);
    EXPECT_TRUE(f.shows("nvme0n1", "stopTestButton"));
    EXPECT_TRUE(f.looks().empty());
}

// Pairs an answer to a short-test start with the exact message the card must then show.
struct RefusalCase {
    const char* name;
    Sent sent;
    const char* message;
};

// An answered send with the given code. status carries the disk's own status, used for refusals.
Sent answered(int code, std::int32_t status = 0) {
    Sent s;
    s.kind = Sent::Kind::answered;
    s.answer.code = code;
    s.answer.status = status;
    return s;
}

// A send that was not allowed to run, so it has no answer code.
Sent notAllowed() {
    Sent s;
    s.kind = Sent::Kind::notAllowed;
    return s;
}

class SelfTestRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// After any refusal the card explains why, offers the start buttons again enabled, and shows no
// progress bar.
TEST_P(SelfTestRefusalTest, SaysWhyNothingStarted) {
    const RefusalCase& c = GetParam();
    Fixture f({fixtures::sataSelfTests()});
    f.in<QPushButton>("sdc", "shortTestButton")->click();
    f.answerSend(c.sent);
    ASSERT_TRUE(f.shows("sdc", "selfTestMessage")) << c.name;
    EXPECT_EQ(f.in<TextLabel>("sdc", "selfTestMessage")->plainText().toStdString(), c.message)
        << c.name;
    EXPECT_TRUE(f.shows("sdc", "shortTestButton")) << c.name;
    EXPECT_TRUE(f.in<QPushButton>("sdc", "shortTestButton")->isEnabled()) << c.name;
    EXPECT_FALSE(f.shows("sdc", "selfTestBar")) << c.name;
}

// The refused case's status 0x050400 appears in the message in decimal, as 328704.
INSTANTIATE_TEST_SUITE_P(
    Answers, SelfTestRefusalTest,
    ::testing::Values(
        RefusalCase{"not authorised or cancelled", notAllowed(),
                    "The test was not started: administrator permission was not given."},
        RefusalCase{"asleep", answered(QW_SELF_TEST_ASLEEP),
                    "Samsung SSD 870 EVO 500GB is asleep. No self-test was started, so as not to "
                    "wake it."},
        RefusalCase{"busy", answered(QW_SELF_TEST_BUSY),
                    "A self-test is already running on Samsung SSD 870 EVO 500GB."},
        RefusalCase{"unsupported", answered(QW_SELF_TEST_UNSUPPORTED),
                    "Samsung SSD 870 EVO 500GB does not offer self-tests."},
        RefusalCase{"refused by the disk", answered(QW_SELF_TEST_REFUSED, 0x050400),
                    "Samsung SSD 870 EVO 500GB did not take the command (status 328704)."}));

TEST(SelfTestControls, ControlsNameTheirDiskForAssistiveTechnology) {
    Fixture f({fixtures::nvmeSelfTests(2, 40)});
    // The title comes from the idle NVMe fixture; the running fixture is expected to carry the
    // same title.
    const std::string title = Presentation::title(fixtures::nvmeSelfTests());
    auto* bar = f.in<QProgressBar>("nvme0n1", "selfTestBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->accessibleName().toStdString().find(title), std::string::npos)
        << bar->accessibleName().toStdString();
    // The running fixture is at 40 %, so the description must mention 40.
    EXPECT_TRUE(bar->accessibleDescription().contains(QStringLiteral("40")))
        << bar->accessibleDescription().toStdString();
    EXPECT_GE(bar->value(), bar->minimum());
    EXPECT_LE(bar->value(), bar->maximum());
    auto* stop = f.in<QPushButton>("nvme0n1", "stopTestButton");
    EXPECT_NE(stop->accessibleDescription().toStdString().find(title), std::string::npos);
    // Tab focus must be part of the focus policy so keyboard users can reach Stop.
    EXPECT_EQ(stop->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(AccessKeys::plain(stop->text()), QStringLiteral("Stop Test"));
    // plain strips the access-key marker, so the raw text differs from it only when Stop has an
    // access key.
    EXPECT_NE(stop->text(), AccessKeys::plain(stop->text())) << "no access key";

    // A second, idle fixture is used for the start button. Its description must name the disk and
    // the extended duration.
    Fixture idle({fixtures::sataSelfTests()});
    auto* start = idle.in<QPushButton>("sdc", "extendedTestButton");
    const std::string description = start->accessibleDescription().toStdString();
    EXPECT_NE(description.find("Samsung SSD 870 EVO 500GB"), std::string::npos) << description;
    EXPECT_NE(description.find("about 1 hour 52 minutes"), std::string::npos) << description;
}

}  // namespace
}  // namespace quenwick
