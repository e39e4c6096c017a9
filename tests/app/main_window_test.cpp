#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/commands/url_seam.h"
#include "app/disk_store.h"
#include "app_test_support.h"
#include "core/present/next_steps.h"
#include "core/text/l10n.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

using testing::ControlledScan;
using testing::waitFor;

struct Window {
    explicit Window(DiskStore::ScanFunction scan) : store(std::move(scan)), window(store) {
        testing::makeQuiet(store);
        store.setClipboardWriter([this](const QString& t) { copied.push_back(t); });
        window.show();
        window.activateWindow();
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
    const int cap = (start + fitted) / 2 + frame;
    EXPECT_EQ(w.window.fittedHeight(cap), cap - frame);
    EXPECT_EQ(w.window.fittedHeight(300), start);
    w.window.resize(w.window.width(), fitted);
    QTest::qWait(50);
    auto* help = w.window.findChild<QWidget*>(QStringLiteral("helpButton"));
    auto* viewport = w.window.findChild<QScrollArea*>(QStringLiteral("scroll"))->viewport();
    const QRect helpInViewport(help->mapTo(viewport, QPoint(0, 0)), help->size());
    EXPECT_TRUE(viewport->rect().contains(helpInViewport));
}

TEST(MainWindow, MenusInOrderWithShortcutsShown) {
    Window w(testing::returning({}));
    QStringList titles;
    for (QAction* a : w.window.menuBar()->actions()) titles << a->text();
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
    ASSERT_EQ(helpActions.size(), 2);
    EXPECT_EQ(helpActions[0], w.window.helpAction());
    EXPECT_TRUE(helpActions[1]->isSeparator());
}

TEST(MainWindow, CopyCommandIsDisabledWithNoDisksAndDuringAScan) {
    ControlledScan scan;
    Window w(scan.function());
    EXPECT_FALSE(w.window.copyReportAction()->isEnabled());  // before the first scan
    EXPECT_TRUE(w.window.rescanAction()->isEnabled());
    w.store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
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
    EXPECT_EQ(button->text(), QString::fromStdString(L10n::text("button.copyReport")));
}

TEST(MainWindow, CtrlRDuringAScanStartsNothing) {
    ControlledScan scan;
    Window w(scan.function());
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));
    QTest::keyClick(&w.window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&w.window, Qt::Key_F5);
    QTest::qWait(50);
    EXPECT_EQ(scan.started(), 1);
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
    QTest::keyClick(&w.window, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return scan.started() == 2; }));
    scan.release({});
    ASSERT_TRUE(waitFor([&] { return !w.store.isScanning(); }));
}

TEST(MainWindow, HelpOpensTheHelpPage) {
    std::vector<std::string> opened;
    app::URLOpener saved = app::urlOpener();
    app::urlOpener() = [&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    };
    {
        Window w(testing::returning({}));
        QTest::keyClick(&w.window, Qt::Key_F1);
        auto* button = w.window.findChild<QPushButton*>("helpButton");
        button->click();
    }
    app::urlOpener() = saved;
    const std::string page = Help::pageURL(L10n::preferredLanguage());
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
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    w.window.findChild<QAction*>("cutAction")->trigger();
    EXPECT_EQ(field->text(), QString());
    w.window.findChild<QAction*>("undoAction")->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
}

TEST(MainWindow, ClosingTheWindowEndsTheProcess) {
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace quenwick
