/*
 * Covers how WindowHook places a window on a built-in panel, which connector names count as
 * built-in, and the window-id file written once a shown window is exposed. It also checks that
 * screen values other than "builtin" do nothing, and that with the development switch off,
 * processEnvironment hides the variables. Most tests inject the environment as a lookup function
 * from a map instead of the process environment. Only the switch-off test sets real variables, and
 * it unsets them at its end.
 */
#include "app/window_hook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <map>

#include "core/base/dev_hooks.h"

namespace quenwick {
namespace {

WindowHook::Environment environmentOf(std::map<std::string, std::string> values) {
    // The map is captured by value, so the returned lookup outlives its argument. A missing name
    // yields nullopt, while a name mapped to "" is still present.
    return [values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(WindowHook, TallEnoughPanelKeepsTheHeightAndCentres) {
    const QRect available(0, 0, 1440, 900);
    // The 720x760 window fits in 900, so its size is kept. It is centred: x = (1440 − 720) / 2 =
    // 360, y = (900 − 760) / 2 = 70. The window's own position plays no part.
    const QRect placed = WindowHook::centredOnBuiltIn(available, QRect(30, 40, 720, 760));
    EXPECT_EQ(placed.size(), QSize(720, 760));
    EXPECT_EQ(placed.topLeft(), QPoint(360, 70));
}

TEST(WindowHook, ShortPanelShrinksTheWindowTo40LessThanTheArea) {
    const QRect available(0, 32, 1280, 700);  // below a 32-high top bar
    // 760 does not fit in 700, so the height becomes 700 − 40 = 660. Centring gives x = (1280 −
    // 720) / 2 = 280 and y = 32 + 20 = 52.
    const QRect placed = WindowHook::centredOnBuiltIn(available, QRect(0, 0, 720, 760));
    EXPECT_EQ(placed.size(), QSize(720, 660));
    EXPECT_EQ(placed.topLeft(), QPoint(280, 52));  // 20 clear of the area's top and bottom
}

TEST(WindowHook, BuiltInPanelsAreRecognisedByConnectorName) {
    EXPECT_TRUE(WindowHook::isBuiltInName("eDP-1"));
    EXPECT_TRUE(WindowHook::isBuiltInName("LVDS1"));
    EXPECT_TRUE(WindowHook::isBuiltInName("DSI-1"));
    EXPECT_FALSE(WindowHook::isBuiltInName("HDMI-1"));
    EXPECT_FALSE(WindowHook::isBuiltInName("DP-1"));
    // Matching is case-sensitive, and "DP-1" is rejected even though "eDP-1" ends the same way.
    EXPECT_FALSE(WindowHook::isBuiltInName("edp-1"));
}

TEST(WindowHook, WindowIdFileHoldsOnlyDigitsAndIsWrittenOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("main.id");
    QWidget window;
    WindowHook::install(&window, WindowHook::mainWindowIdFileKey,
                        environmentOf({{"QWK_WINDOW_ID_FILE", path.toStdString()}}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    ASSERT_FALSE(content.isEmpty());
    // The file holds only decimal digits, with no newline, and parses back to winId().
    for (char c : content) EXPECT_TRUE(c >= '0' && c <= '9') << content.constData();
    EXPECT_EQ(content.toULongLong(), static_cast<unsigned long long>(window.winId()));
    // No temporary files left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"main.id"}));

    // After the file is removed, hiding and showing the window again must not recreate it. The id
    // is written once per install, not on every show.
    QFile::remove(path);
    window.hide();
    window.show();
    QTest::qWait(20);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(WindowHook, EmptyPathWritesNothing) {
    QTemporaryDir dir;
    QWidget window;
    // An empty value is treated like no path at all.
    WindowHook::apply(&window, WindowHook::mainWindowIdFileKey,
                      environmentOf({{"QWK_WINDOW_ID_FILE", ""}}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(WindowHook, ScreenValuesOtherThanBuiltinDoNothing) {
    QWidget window;
    window.setGeometry(100, 120, 500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    // Each value differs from what the hook accepts: by case, by a trailing space, or by being
    // another word. None of them may move or resize the window.
    for (const char* value : {"BuiltIn", "builtin ", "external"}) {
        WindowHook::apply(&window, WindowHook::mainWindowIdFileKey,
                          environmentOf({{"QWK_SCREEN", value}}));
        EXPECT_EQ(window.geometry(), before) << value;
    }
}

TEST(WindowHook, WithTheSwitchOffTheVariablesChangeNothing) {
    // A build with the development switch on would honour the variables, so the test cannot run
    // there.
    if (DevHooks::enabled()) GTEST_SKIP() << "this build has the development switch on";
    QTemporaryDir dir;
    const QString path = dir.filePath("main.id");
    qputenv("QWK_WINDOW_ID_FILE", path.toLocal8Bit());
    qputenv("QWK_SCREEN", "builtin");
    const WindowHook::Environment environment = WindowHook::processEnvironment();
    EXPECT_FALSE(environment("QWK_WINDOW_ID_FILE").has_value());
    EXPECT_FALSE(environment("QWK_SCREEN").has_value());
    QWidget window;
    WindowHook::install(&window, WindowHook::mainWindowIdFileKey);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(QFile::exists(path));
    qunsetenv("QWK_WINDOW_ID_FILE");
    qunsetenv("QWK_SCREEN");
}

TEST(WindowHook, UnwritablePathIsIgnored) {
    // A failed write is reported as false rather than raised.
    EXPECT_FALSE(WindowHook::writeWindowId("/nonexistent-dir/quenwick/main.id", 42));
}

}  // namespace
}  // namespace quenwick
