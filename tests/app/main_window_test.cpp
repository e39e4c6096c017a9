/*
 * Tests MainWindow built over a DiskStore whose scans are fake functions: testing::returning gives
 * a fixed list, and ControlledScan holds each scan until the test releases it. Each test builds a
 * Window, optionally starts a rescan, waits for the store to settle, and then checks the window's
 * size, menus, access keys, shortcuts and the enabled state of its actions. Copying goes to a list
 * the test reads instead of the system clipboard, and opening the help page goes through a URL
 * opener that the help test replaces.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/commands/url_seam.h"
#include "app/disk_store.h"
#include "app/views/access_keys.h"
#include "app_test_support.h"
#include "core/present/next_steps.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

using testing::ControlledScan;
using testing::waitFor;

// The store is declared before the window, so it is constructed first, and the window is built
// against a store that already exists.
struct Window {
    explicit Window(DiskStore::ScanFunction scan) : store(std::move(scan)), window(store) {
        testing::makeQuiet(store);
        // The writer captures this, so a Window must stay where it was built; copying or moving it
        // would leave the lambda pointing at the old object.
        store.setClipboardWriter([this](const QString& t) { copied.push_back(t); });
        window.show();
        window.activateWindow();
        // Waiting until the window is active makes the key clicks and focus changes in later tests
        // reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    DiskStore store;
    MainWindow window;
    std::vector<QString> copied;
};

TEST(MainWindow, IsNamedTitledAndSized) {
    Window w(testing::returning({}));
    EXPECT_EQ(w.window.objectName(), QStringLiteral("main"));
    EXPECT_EQ(w.window.windowTitle(), QString::fromStdString(L10n::text("app.name")));
    EXPECT_GE(w.window.centralWidget()->minimumWidth(), 640);
    EXPECT_GE(w.window.centralWidget()->minimumHeight(), 520);
    // The first size is exactly 720 × 760, above the minimums checked on the two lines before.
    EXPECT_EQ(w.window.centralWidget()->width(), 720);
    EXPECT_EQ(w.window.centralWidget()->height(), 760);
}

TEST(MainWindow, FirstSizeFitsTheContentUpToTheScreen) {
    Window w(testing::returning({fixtures::healthyBuiltIn()}));
    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return !w.store.disks().empty() && !w.store.isScanning(); }));
    const int start = w.window.height();
    // Room enough: the whole column shows, the footer's help button included.
    const int fitted = w.window.fittedHeight(4000);
    EXPECT_GT(fitted, start);
    // A small screen caps it; the window never shrinks below its size.
    // The screen's room holds the window's frame too.
    const int frame = w.window.frameGeometry().height() - w.window.geometry().height();
    // Taking the midpoint puts the cap between the start height and the fitted height, so the cap
    // has to be what decides. For example, start 760, fitted 1000 and a 30-pixel frame give cap
    // 910 and an expected height of 880.
    const int cap = (start + fitted) / 2 + frame;
    EXPECT_EQ(w.window.fittedHeight(cap), cap - frame);
    // A screen smaller than the window's minimum gets the minimum, nothing less.
    EXPECT_EQ(w.window.fittedHeight(300), w.window.minimumSizeHint().height());
    w.window.resize(w.window.width(), fitted);
    // The short wait lets the layout settle after the resize before the footer's position is
    // measured.
    QTest::qWait(50);
    auto* help = w.window.findChild<QWidget*>(QStringLiteral("helpButton"));
    auto* viewport = w.window.findChild<QScrollArea*>(QStringLiteral("scroll"))->viewport();
    // The help button's rectangle, mapped into viewport coordinates, must lie wholly inside the
    // visible viewport.
    const QRect helpInViewport(help->mapTo(viewport, QPoint(0, 0)), help->size());
    EXPECT_TRUE(viewport->rect().contains(helpInViewport));
}

// Run by ctest three times: on a desktop screen with the other window tests, and alone on a
// 1024x768 and a 1920x1080 screen (QUENWICK_TEST_SCREEN names the screen the run was given, so a
// configuration that did not apply fails instead of passing on the platform's default screen).
TEST(SmallScreen, FirstSizeNeverTallerThanTheScreenAndNoEmptyScrollSpace) {
    // Only checked when the variable is set, which lets a desktop run go ahead on whatever screen
    // it has.
    if (const char* expected = std::getenv("QUENWICK_TEST_SCREEN")) {
        const QSize size = QGuiApplication::primaryScreen()->size();
        ASSERT_EQ(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                  QString::fromLatin1(expected));
    }
    const struct {
        const char* name;
        std::vector<DiskInfo> disks;
    } cases[] = {
        {"one disk", {fixtures::healthyBuiltIn()}},
        {"every kind of disk", fixtures::all()},
        {"a year of history", {fixtures::yearOfReadings()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(testing::returning(c.disks));
        const QRect available = w.window.screen()->availableGeometry();
        // The height is checked before the scan fills the column as well as after it.
        EXPECT_LE(w.window.frameGeometry().height(), available.height());
        w.store.rescan();
        ASSERT_TRUE(waitFor([&] { return !w.store.disks().empty() && !w.store.isScanning(); }));
        QTest::qWait(50);
        const QRect frame = w.window.frameGeometry();
        EXPECT_LE(frame.height(), available.height());
        EXPECT_TRUE(available.contains(frame)) << frame.y() << "+" << frame.height();
        // Whatever scrolls is content: the footer ends the column, with only its margin below.
        auto* scroll = w.window.findChild<QScrollArea*>(QStringLiteral("scroll"));
        auto* footer = w.window.findChild<QWidget*>(QStringLiteral("footer"));
        auto* column = scroll->widget();
        // below is the gap between the footer's bottom edge and the column's bottom edge.
        const int below = column->height() - footer->mapTo(column, QPoint(0, footer->height())).y();
        // The checks only apply when the column actually scrolls; a window with room to spare has
        // nothing to check here.
        if (scroll->verticalScrollBar()->maximum() > 0) {
            EXPECT_LE(below, column->layout()->contentsMargins().bottom()) << below;
            // It scrolls only because the screen has no more room.
            EXPECT_GE(frame.height(), available.height() - 40) << frame.height();
        }
    }
}

TEST(MainWindow, EveryMenuAndItemHasAnAccessKeyInBothLanguages) {
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        testing::LanguageScope scope(language);
        Window w(testing::returning({}));
        const auto check = [&](QAction* action) {
            // Separators and items without text have no access key to check.
            if (action->isSeparator() || action->text().isEmpty()) return;
            const QString text = action->text();
            // One marked letter; Japanese adds it after the words, as "ファイル(&F)".
            const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            EXPECT_GE(at, 0) << text.toStdString();
            if (std::string(language) == "ja") {
                // In Japanese the key must be a capital ASCII letter in parentheses, such as (&F).
                EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)"))))
                    << text.toStdString();
            }
        };
        for (QAction* menu : w.window.menuBar()->actions()) {
            check(menu);
            QStringList keys;
            for (QAction* item : menu->menu()->actions()) {
                check(item);
                // The key is the character after the first ampersand, lower-cased so that F and f
                // count as the same key.
                const qsizetype at = item->text().indexOf(QLatin1Char('&'));
                if (at >= 0) keys << item->text().mid(at + 1, 1).toLower();
            }
            // Within a menu each key reaches one item.
            EXPECT_EQ(keys.removeDuplicates(), 0) << menu->text().toStdString();
        }
        // Every push button, wherever it sits in the window, must carry an access key.
        for (QPushButton* button : w.window.findChildren<QPushButton*>())
            EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
    }
}

TEST(MainWindow, F10OpensTheMenuBarAndEditItemsWaitForSomethingToEdit) {
    Window w(testing::returning({fixtures::healthyBuiltIn()}));
    auto* rescan = w.window.findChild<QPushButton*>(QStringLiteral("rescanButton"));
    rescan->setFocus();
    QCoreApplication::processEvents();
    // With focus on a button there is nothing to undo, redo, cut or paste into, so these four are
    // disabled while copy stays enabled.
    for (const char* name : {"undoAction", "redoAction", "cutAction", "pasteAction"})
        EXPECT_FALSE(w.window.findChild<QAction*>(name)->isEnabled()) << name;
    EXPECT_TRUE(w.window.findChild<QAction*>("copyAction")->isEnabled());
    // An editable field makes them mean something again.
    auto* field = new QLineEdit(w.window.centralWidget());
    field->show();
    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.window.findChild<QAction*>("pasteAction")->isEnabled());
    rescan->setFocus();
    QCoreApplication::processEvents();

    // No menu is active before the key press; F10 then activates the first one.
    EXPECT_EQ(w.window.menuBar()->activeAction(), nullptr);
    QTest::keyClick(rescan, Qt::Key_F10);
    EXPECT_EQ(w.window.menuBar()->activeAction(), w.window.menuBar()->actions().first());
}

TEST(MainWindow, MenusInOrderWithShortcutsShown) {
    Window w(testing::returning({}));
    QStringList titles;
    // plain() removes the access-key markers, so the titles can be compared with the localized
    // strings.
    for (QAction* a : w.window.menuBar()->actions()) titles << AccessKeys::plain(a->text());
    EXPECT_EQ(titles, QStringList({QString::fromStdString(L10n::text("menu.file")),
                                   QString::fromStdString(L10n::text("menu.edit")),
                                   QString::fromStdString(L10n::text("menu.view")),
                                   QString::fromStdString(L10n::text("menu.helpMenu"))}));
    EXPECT_EQ(w.window.copyReportAction()->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(
        w.window.rescanAction()->shortcuts(),
        QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+R")), QKeySequence(Qt::Key_F5)}));
    EXPECT_TRUE(w.window.helpAction()->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    // The copy command comes after a separator that ends the clipboard items.
    const auto editActions = w.window.menuBar()->actions()[1]->menu()->actions();
    ASSERT_GE(editActions.size(), 2);
    EXPECT_EQ(editActions.last(), w.window.copyReportAction());
    EXPECT_TRUE(editActions[editActions.size() - 2]->isSeparator());
    // Help: the help item, then a separator for the items other commands append.
    const auto helpActions = w.window.helpMenu()->actions();
    // Exactly two actions: the help item and the separator that ends it.
    ASSERT_EQ(helpActions.size(), 2);
    EXPECT_EQ(helpActions[0], w.window.helpAction());
    EXPECT_TRUE(helpActions[1]->isSeparator());
}

TEST(MainWindow, CopyCommandIsDisabledWithNoDisksAndDuringAScan) {
    // Each scan blocks until release() hands it a result, and started() counts the scans begun so
    // far.
    ControlledScan scan;
    Window w(scan.function());
    EXPECT_FALSE(w.window.copyReportAction()->isEnabled());  // before the first scan
    EXPECT_TRUE(w.window.rescanAction()->isEnabled());
    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    // The copy command is disabled while a scan runs, and it stays disabled when the scan finds
    // nothing.
    EXPECT_FALSE(w.window.copyReportAction()->isEnabled());
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    EXPECT_FALSE(w.window.copyReportAction()->isEnabled());  // none found

    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 2; }));
    scan.release({fixtures::healthyBuiltIn()});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    EXPECT_TRUE(w.window.copyReportAction()->isEnabled());

    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 3; }));
    // It is disabled again during a rescan even though the store already lists a disk from the
    // previous scan.
    EXPECT_FALSE(w.window.copyReportAction()->isEnabled());
    scan.release({fixtures::healthyBuiltIn()});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    EXPECT_TRUE(w.window.copyReportAction()->isEnabled());
}

TEST(MainWindow, CtrlShiftCCopiesTheReportWithoutTouchingTheButtonLabel) {
    Window w(testing::returning({fixtures::healthyBuiltIn()}));
    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    QTest::keyClick(&w.window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(w.copied.size(), 1u);
    EXPECT_TRUE(w.copied[0].contains(QStringLiteral("nvme0n1")));
    auto* button = w.window.findChild<QPushButton*>("copyButton");
    EXPECT_EQ(AccessKeys::plain(button->text()),
              QString::fromStdString(L10n::text("button.copyReport")));
}

TEST(MainWindow, CtrlRDuringAScanStartsNothing) {
    ControlledScan scan;
    Window w(scan.function());
    // The first Ctrl+R starts scan 1. The Ctrl+R and F5 that follow arrive while it is held, and
    // the 50 ms wait gives any wrongly started scan time to show in started().
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&w.window, Qt::Key_F5);
    QTest::qWait(50);
    EXPECT_EQ(scan.started(), 1);
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    // Once the scan is over, F5 alone starts a new scan.
    QTest::keyClick(&w.window, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 2; }));
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
}

TEST(MainWindow, HelpOpensTheHelpPage) {
    std::vector<std::string> opened;
    app::URLOpener saved = app::urlOpener();
    // Swaps the global opener so nothing is launched, and records each URI it is asked to open.
    app::urlOpener() = [&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    };
    {
        // The inner scope destroys the window before the saved opener is put back.
        Window w(testing::returning({}));
        QTest::keyClick(&w.window, Qt::Key_F1);
        auto* button = w.window.findChild<QPushButton*>("helpButton");
        button->click();
    }
    app::urlOpener() = saved;
    const std::string page = Help::pageURL(L10n::preferredLanguage());
    // Both F1 and the help button open the same page for the preferred language.
    EXPECT_EQ(opened, std::vector<std::string>({page, page}));
}

TEST(MainWindow, EditCommandsActOnTheFocusedField) {
    Window w(testing::returning({}));
    auto* field = new QLineEdit(w.window.centralWidget());
    field->setText(QStringLiteral("hello"));
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    auto* selectAll = w.window.findChild<QAction*>("selectAllAction");
    ASSERT_NE(selectAll, nullptr);
    // Select all, cut and undo all act on whichever field has focus; here the text goes from
    // selected, to empty, to restored.
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    w.window.findChild<QAction*>("cutAction")->trigger();
    EXPECT_EQ(field->text(), QString());
    w.window.findChild<QAction*>("undoAction")->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
}

TEST(MainWindow, ClosingTheWindowEndsTheProcess) {
    // Checks the application-wide setting that ends the process when its last window closes.
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace quenwick
