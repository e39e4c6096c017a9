/*
 * Tests the feedback window: a shared FeedbackWindow that keeps at most one FeedbackChooser
 * top-level window and reaches the outside only through replaceable seams for the clipboard, the
 * mail program and environment lookup. Two pure placement helpers are checked with tables of
 * rectangles. The widget tests find parts by objectName, skipping parts on the hidden page, and
 * drive them with QTest clicks and keys. They then check the page, the step, button labels, sizes
 * and pixel colours. The fixture swaps in recording seams for each test, then closes and deletes
 * any window and restores the saved seams, so no test sees another's state.
 */
#include "app/views/feedback_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "app/theme/appearance.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app_test_support.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"
#include "platform/feedback_action.h"

namespace quenwick {
namespace {

using FeedbackReport::Environment;
using FeedbackReport::Field;
using FeedbackReport::Method;
using FeedbackReport::Step;
using testing::waitFor;

// Builds an environment with fixed system strings; by default it holds every fixture disk, and
// passing an empty list gives a report without disks.
Environment sampleEnv(std::string version, std::vector<DiskInfo> disks = fixtures::all()) {
    Environment env{std::move(version),
                    "",
                    "Debian GNU/Linux 12 (bookworm), Linux 6.1.0",
                    "QEMU Standard PC",
                    {}};
    // Each disk is added with the "en_US" locale, so two calls with equal arguments give equal
    // environments, which the tests compare with ==.
    for (const auto& disk : disks) env.disks.emplace_back(disk, "en_US");
    return env;
}

// The page now on show; the one it replaced is hidden until it is deleted.
QString pageName(const QWidget* chooser) {
    // Only direct children are the pages; the first one not hidden is taken, and an empty name
    // comes back when every page is hidden.
    for (QWidget* child : chooser->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) return child->objectName();
    }
    return {};
}

// Searches all descendants by name but returns only one visible relative to the chooser, so a
// widget such as "close", present on both pages, is found on the page now shown; nullptr if none
// is.
const QWidget* visibleChild(const QWidget* chooser, const char* name) {
    for (QWidget* child : chooser->findChildren<QWidget*>(QLatin1String(name))) {
        if (child->isVisibleTo(const_cast<QWidget*>(chooser))) return child;
    }
    return nullptr;
}

int visibleFeedbackWindows() {
    int count = 0;
    // Counts only choosers that are shown, so a replaced window that still exists but is hidden
    // does not count.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<FeedbackChooser*>(top) && top->isVisible()) ++count;
    }
    return count;
}

int existingFeedbackWindows() {
    // Flushes queued deferred deletions first, so a window already closed and scheduled for
    // deletion is gone before counting; callers also use this purely for that flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<FeedbackChooser*>(top)) ++count;
    }
    return count;
}

// Gives each test its own seams and leaves no window behind.
class FeedbackWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copies the current seams before overriding them, so TearDown can put them back.
        saved_ = FeedbackWindow::shared().seams();
        auto& seams = FeedbackWindow::shared().seams();
        // Clipboard and mail seams only record what they receive; the mail seam answers with
        // mailAnswer, read at call time, so a test sets it before clicking.
        seams.clipboard = [this](const QString& text) { clipboard.push_back(text); };
        seams.openMailApp = [this](const Environment& env) {
            mailed.push_back(env);
            return mailAnswer;
        };
        // Environment lookup yields no value for any name, so variables such as QWK_OPEN_FEEDBACK
        // set in the test process cannot change the starting page.
        seams.environment = [](const char*) { return std::optional<std::string>(); };
    }
    void TearDown() override {
        // Closes before restoring seams, so any work done on close still runs against this test's
        // seams; the following call then deletes the closed window.
        if (auto* window = FeedbackWindow::shared().window()) window->close();
        existingFeedbackWindows();
        FeedbackWindow::shared().seams() = saved_;
    }
    // Returns the window the shared object holds after showing, which may be a new object each
    // time.
    FeedbackChooser* show(const Environment& env, Step step) {
        FeedbackWindow::shared().show(env, step);
        return FeedbackWindow::shared().window();
    }

    std::vector<QString> clipboard;
    std::vector<Environment> mailed;
    // False by default: the mail program refuses unless a test says otherwise.
    bool mailAnswer = false;

  private:
    // Seams as they were before SetUp replaced them.
    FeedbackChooser::Seams saved_;
};

TEST(FeedbackWindowPlacement, KeepsTheWindowOnTheAvailableArea) {
    struct Case {
        QRect available;
        QRect frame;
        int expectedTop;
    };
    // Each case gives the expected top. For example a 300-high frame at y 600 on an 800-high area
    // ends at 900, so it moves to 800 - 300 = 500. A frame taller than the area keeps its bottom
    // on the area's bottom (800 - 900 = -100) rather than its top on the top.
    const std::vector<Case> cases = {
        {{0, 0, 1000, 800}, {100, 100, 620, 300}, 100},   // fits: unchanged
        {{0, 0, 1000, 800}, {100, 600, 620, 300}, 500},   // past the bottom: pushed up
        {{0, 0, 1000, 800}, {100, 500, 620, 300}, 500},   // bottom exactly on the edge
        {{0, 0, 1000, 800}, {100, 100, 620, 900}, -100},  // taller: bottom on the bottom
        {{0, 0, 1000, 800}, {100, -50, 620, 300}, 0},     // above the top: top on the top
        {{0, 30, 1000, 770}, {0, 10, 620, 200}, 30},      // below a top panel
        {{0, 30, 1000, 770}, {0, 700, 620, 200}, 600},
        {{0, 30, 1000, 770}, {0, 0, 620, 900}, -100},
        {{1920, 0, 1280, 1024}, {2000, 900, 620, 300}, 724},  // a second screen
        {{0, -1080, 1920, 1080}, {0, -100, 620, 300}, -300},  // a screen above
    };
    // The frame's top and height are printed so a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackWindow::keptOnScreenTop(c.available, c.frame), c.expectedTop)
            << c.frame.y() << "+" << c.frame.height();
    }
}

TEST(FeedbackWindowPlacement, CentresOnTheAvailableArea) {
    struct Case {
        QRect available;
        QSize size;
        QPoint expected;
    };
    // The window's top-left is centred, e.g. (1000 - 620) / 2 = 190 and (800 - 400) / 2 = 200;
    // offsets are added to the area's origin (1920 + 330 = 2250, 30 + 247 = 277), and a size
    // larger than the area yields negative offsets (-10, -50) with no clamping.
    const std::vector<Case> cases = {
        {{0, 0, 1000, 800}, {620, 400}, {190, 200}},
        {{1920, 30, 1280, 994}, {620, 500}, {2250, 277}},
        {{0, 0, 600, 400}, {620, 500}, {-10, -50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackWindow::centredOn(c.available, c.size), c.expected);
    }
}

TEST_F(FeedbackWindowTest, ShowingTwiceLeavesOneWindowWithTheSecondEnvironment) {
    auto* first = show(sampleEnv("1.0"), Step::choose());
    ASSERT_NE(first, nullptr);
    // The second show uses a different version, no disks and a different step, so each check below
    // can tell which call's data the window holds.
    auto* second = show(sampleEnv("2.0", {}), Step::browser(false));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(visibleFeedbackWindows(), 1);
    // The first window must be not just hidden but deleted once deferred deletions run.
    EXPECT_EQ(existingFeedbackWindows(), 1);
    EXPECT_EQ(FeedbackWindow::shared().window(), second);
    EXPECT_EQ(second->env(), sampleEnv("2.0", {}));
    EXPECT_EQ(pageName(second), "browserPage");
    EXPECT_EQ(second->windowTitle().toStdString(), L10n::text("feedback.window.title"));
}

TEST_F(FeedbackWindowTest, WebMailShowsTheBrowserPageWithoutTheNotice) {
    auto* window = show(sampleEnv("1.0"), Step::choose());
    ASSERT_EQ(pageName(window), "choosePage");
    // The choice card is found as a button, so a left click on it emits its click signal.
    auto* card = qobject_cast<QAbstractButton*>(
        const_cast<QWidget*>(visibleChild(window, "choice.browserMail")));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(pageName(window), "browserPage");
    EXPECT_EQ(visibleChild(window, "mailAppFailed"), nullptr);
    // Choosing web mail must not start the mail program.
    EXPECT_TRUE(mailed.empty());
    EXPECT_EQ(window->step(), Step::browser(false));
}

TEST_F(FeedbackWindowTest, MailProgramThatRefusesShowsTheNotice) {
    mailAnswer = false;
    auto* window = show(sampleEnv("1.0"), Step::choose());
    // A refusing mail program is called once with the window's environment, then the window falls
    // back to the browser page and shows the notice.
    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "choice.mailApp")), Qt::LeftButton);
    ASSERT_EQ(mailed.size(), 1u);
    EXPECT_EQ(mailed[0], sampleEnv("1.0"));
    EXPECT_EQ(pageName(window), "browserPage");
    const auto* notice = qobject_cast<const QLabel*>(visibleChild(window, "mailAppFailed"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().toStdString(), L10n::text("feedback.browser.mailAppFailed"));
}

TEST_F(FeedbackWindowTest, MailProgramThatAcceptsClosesTheWindow) {
    mailAnswer = true;
    auto* window = show(sampleEnv("1.0"), Step::choose());
    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "choice.mailApp")), Qt::LeftButton);
    EXPECT_EQ(mailed.size(), 1u);
    // Acceptance must clear the shared pointer and delete the window.
    EXPECT_EQ(FeedbackWindow::shared().window(), nullptr);
    EXPECT_EQ(visibleFeedbackWindows(), 0);
    EXPECT_EQ(existingFeedbackWindows(), 0);
}

TEST_F(FeedbackWindowTest, CloseButtonEscapeAndTheTitleBarAllCloseIt) {
    struct Case {
        const char* how;
        std::function<void(FeedbackChooser*)> close;
    };
    // Each way of closing must end the same way: no shared window and no leftover object.
    const std::vector<Case> cases = {
        {"close button on the choose page",
         [](FeedbackChooser* w) {
             QTest::mouseClick(const_cast<QWidget*>(visibleChild(w, "close")), Qt::LeftButton);
         }},
        {"escape", [](FeedbackChooser* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"title bar", [](FeedbackChooser* w) { w->close(); }},
    };
    for (const auto& c : cases) {
        // A fresh window is shown each round, because the round before closed it.
        auto* window = show(sampleEnv("1.0"), Step::choose());
        window->activateWindow();
        // The Escape case needs keyboard focus, so every round waits until the window is active
        // before closing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << c.how;
        c.close(window);
        EXPECT_EQ(FeedbackWindow::shared().window(), nullptr) << c.how;
        EXPECT_EQ(existingFeedbackWindows(), 0) << c.how;
    }
}

QString buttonText(const FeedbackChooser* window, Field field) {
    // Indexed by field.value(), so this order must match the order of Field's values.
    static const char* names[] = {"copy.recipient", "copy.subject", "copy.body"};
    const auto* button = qobject_cast<const QWButton*>(visibleChild(window, names[field.value()]));
    // A missing button gives a visible placeholder in the failure message instead of a null
    // dereference.
    return button ? button->text() : QStringLiteral("<missing>");
}

// The label each copy button should show when `copied` is the last field copied.
void expectCopyLabels(const FeedbackChooser* window, std::optional<Field> copied,
                      const char* when) {
    for (Field::Value value : Field::allCases()) {
        const Field field(value);
        // Only the last copied field shows the shared "copied" text; every other field keeps its
        // own copy label.
        const std::string expected =
            copied == field ? L10n::text("feedback.copied") : field.copyButton();
        EXPECT_EQ(buttonText(window, field).toStdString(), expected) << when << ", field " << value;
    }
}

TEST_F(FeedbackWindowTest, CopyLabelMovesWithTheLastCopiedField) {
    const auto env = sampleEnv("1.3");
    auto* window = show(env, Step::browser(false));
    expectCopyLabels(window, std::nullopt, "at first");

    // Each copy click sends exactly one string through the clipboard seam, which the checks read
    // back with back().
    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "copy.subject")), Qt::LeftButton);
    expectCopyLabels(window, Field::subject, "after the subject");
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard.back().toStdString(), FeedbackReport::text(Field::subject, env));

    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "copy.body")), Qt::LeftButton);
    expectCopyLabels(window, Field::body, "after the body");
    EXPECT_EQ(clipboard.back().toStdString(), FeedbackReport::text(Field::body, env));

    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "copy.recipient")), Qt::LeftButton);
    expectCopyLabels(window, Field::recipient, "after the recipient");
    // The recipient button copies the fixed support address rather than text built from the
    // environment.
    EXPECT_EQ(clipboard.back().toStdString(), std::string(FeedbackReport::supportEmail));

    // Going back to the choose page forgets the last copied field, so re-entering the browser page
    // shows the default labels.
    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "chooseAgain")), Qt::LeftButton);
    EXPECT_EQ(pageName(window), "choosePage");
    EXPECT_EQ(window->copied(), std::nullopt);
    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "choice.browserMail")),
                      Qt::LeftButton);
    EXPECT_EQ(pageName(window), "browserPage");
    expectCopyLabels(window, std::nullopt, "after choosing again");
    // Only the three copy clicks reach the clipboard; moving between pages copies nothing.
    EXPECT_EQ(clipboard.size(), 3u);
}

TEST_F(FeedbackWindowTest, BodyBoxStaysAtItsHeightAndScrolls) {
    struct Case {
        std::size_t disks;
    };
    // From no disks up to many more than fit, the box must keep one height.
    const std::vector<Case> cases = {{0}, {1}, {6}, {40}};
    for (const auto& c : cases) {
        std::vector<DiskInfo> disks;
        for (std::size_t i = 0; i < c.disks; ++i) {
            // Fixtures are reused in a cycle and each gets its own name "sd<i>", so forty disks
            // give forty distinct entries.
            DiskInfo disk = fixtures::all()[i % fixtures::all().size()];
            disk.bsdName = "sd" + std::to_string(i);
            disks.push_back(disk);
        }
        auto* window = show(sampleEnv("1.0", disks), Step::browser(true));
        // Lets pending layout events run before sizes and scroll ranges are read.
        QCoreApplication::processEvents();
        const QWidget* box = visibleChild(window, "value.body");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->height(), FeedbackChooser::bodyBoxHeight) << c.disks;
        const auto* scroll = box->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Even without disks the body has more lines than the box shows.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << c.disks;
        // The whole window grows with nothing but the notice and wrapping texts.
        EXPECT_EQ(window->width(), FeedbackChooser::contentWidth);
        // The window stays within a fixed height bound even with forty disks, since only the body
        // box would grow with them and it scrolls instead.
        EXPECT_LE(window->height(), 900) << c.disks;
    }
}

TEST_F(FeedbackWindowTest, MessageBoxHasTheFieldColourLikeTheOtherBoxes) {
    // Runs once in light and once in dark appearance; the override is cleared after the loop.
    for (const bool dark : {false, true}) {
        Appearance::instance().setOverride(dark);
        FeedbackChooser* chooser =
            show(sampleEnv("1.0", {fixtures::healthyBuiltIn()}), Step::browser(false));
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(waitFor([&] { return chooser->isVisible(); }));
        for (const char* name : {"value.recipient", "value.subject", "value.body"}) {
            const QWidget* box = visibleChild(chooser, name);
            ASSERT_NE(box, nullptr) << name;
            const QImage image = const_cast<QWidget*>(box)->grab().toImage();
            // Inside the outline, left of the text and clear of the scroll bar, low in the box
            // where the short text has ended.
            const QColor inside = image.pixelColor(5, image.height() - 6);
            // A tolerance of 3 allows only rounding differences from the card background colour.
            EXPECT_LE(testing::colorDistance(inside, QWColor::cardBackground()), 3)
                << name << (dark ? " dark " : " light ") << inside.name().toStdString();
        }
        // Closing and flushing deletions before the next round makes the next show build a window
        // in the new appearance.
        chooser->close();
        // Called only to flush deferred deletions.
        existingFeedbackWindows();
    }
    Appearance::instance().setOverride(std::nullopt);
}

TEST_F(FeedbackWindowTest, ChoiceDetailsAreInTheSecondaryTextColour) {
    for (const bool dark : {false, true}) {
        Appearance::instance().setOverride(dark);
        FeedbackChooser* chooser = show(sampleEnv("1.0"), Step::choose());
        ASSERT_TRUE(waitFor([&] { return chooser->isVisible(); }));
        for (const char* name : {"choice.mailApp", "choice.browserMail"}) {
            auto* card = const_cast<QWidget*>(visibleChild(chooser, name));
            ASSERT_NE(card, nullptr) << name;
            const auto labels = card->findChildren<QLabel*>();
            // The second of exactly two labels is the detail text whose ink is sampled.
            ASSERT_EQ(labels.size(), 2);
            const QImage image = card->grab().toImage();
            const QColor ink =
                testing::inkColor(image, labels[1]->geometry(), QWColor::cardBackground());
            // Ink is compared to the secondary text colour, with a wider tolerance than the plain
            // background check.
            EXPECT_LE(testing::colorDistance(ink, QWColor::secondaryText()), 24)
                << name << (dark ? " dark " : " light ") << ink.name().toStdString();
        }
        chooser->close();
        existingFeedbackWindows();
    }
    Appearance::instance().setOverride(std::nullopt);
}

TEST_F(FeedbackWindowTest, WindowFitsEachPageItShows) {
    auto* window = show(sampleEnv("1.0"), Step::choose());
    // Stored to check that returning from the browser page shrinks the window back to this exact
    // height.
    const int chooseHeight = window->height();
    EXPECT_EQ(window->width(), FeedbackChooser::contentWidth);
    // The last row ends exactly one padding above the window's bottom edge: nothing is cut
    // off and there is no empty band.
    const QWidget* close = visibleChild(window, "close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->mapTo(window, QPoint(0, close->height())).y(),
              window->height() - FeedbackChooser::padding);

    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "choice.browserMail")),
                      Qt::LeftButton);
    const int browserHeight = window->height();
    // The browser page needs a different height, so the window is resized on each page change.
    EXPECT_NE(browserHeight, chooseHeight);
    close = visibleChild(window, "close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->mapTo(window, QPoint(0, close->height())).y(),
              window->height() - FeedbackChooser::padding);

    QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "chooseAgain")), Qt::LeftButton);
    // Returning to the choose page restores the first height exactly: the window shrinks as well
    // as grows.
    EXPECT_EQ(window->height(), chooseHeight);
}

TEST_F(FeedbackWindowTest, DevelopmentSwitchMovesToTheBrowserPageOnce) {
    struct Case {
        std::optional<std::string> value;
        Step expected;
    };
    // Only the exact value "switch" moves to the browser page; another word, a different case or
    // no variable at all leaves the choose page.
    const std::vector<Case> cases = {
        {std::string("switch"), Step::browser(false)},
        {std::string("browser"), Step::choose()},
        {std::string("Switch"), Step::choose()},
        {std::nullopt, Step::choose()},
    };
    for (const auto& c : cases) {
        auto& seams = FeedbackWindow::shared().seams();
        // Answers only for QWK_OPEN_FEEDBACK; c is captured by reference and stays alive in the
        // vector for the whole round.
        seams.environment = [&c](const char* name) {
            return std::string(name) == "QWK_OPEN_FEEDBACK" ? c.value : std::nullopt;
        };
        // A short delay with a 300 ms wait leaves room for the switch to happen, and for any
        // repeat of it, before the step is read.
        seams.switchDelay = std::chrono::milliseconds(50);
        auto* window = show(sampleEnv("1.0"), Step::choose());
        QTest::qWait(300);
        EXPECT_EQ(window->step(), c.expected) << c.value.value_or("<none>");
        // A switch made this way must not show the mail-program notice.
        EXPECT_EQ(visibleChild(window, "mailAppFailed"), nullptr);
    }
}

// GIO reads the desktop's handler lists once per process, so the check without any mail handler
// runs in a freshly started copy of this program with empty XDG directories.
TEST(FeedbackWindowMailHandler, NoMailHandlerShowsTheBrowserPageWithTheNotice) {
    // In the threadsafe style the child re-executes this test program, so it starts with fresh
    // process state. This test uses no fixture, so the default mail-program seam runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points all four XDG variables at new empty directories and unsets QWK_MAILTO_OUT
    // before showing the window and choosing the mail program. It exits with 2 if the browser page
    // is not shown, 3 if the notice is missing and 0 otherwise. _Exit ends the child at once,
    // skipping destructors and exit handlers.
    EXPECT_EXIT(
        {
            char pattern[] = "/tmp/qwk-nomail-XXXXXX";
            const std::filesystem::path root = mkdtemp(pattern);
            for (const char* name :
                 {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
                std::filesystem::create_directories(root / name);
                setenv(name, (root / name).c_str(), 1);
            }
            unsetenv("QWK_MAILTO_OUT");
            FeedbackWindow::shared().show(sampleEnv("1.0"), Step::choose());
            auto* window = FeedbackWindow::shared().window();
            QTest::mouseClick(const_cast<QWidget*>(visibleChild(window, "choice.mailApp")),
                              Qt::LeftButton);
            const int code = pageName(window) != "browserPage"                  ? 2
                             : visibleChild(window, "mailAppFailed") == nullptr ? 3
                                                                                : 0;
            std::filesystem::remove_all(root);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quenwick
