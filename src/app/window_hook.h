// Development placement of windows for automated capture: centring on the built-in panel and
// writing the window's id to a file. Both act only when the development switch is on.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QScreen;

namespace quenwick::WindowHook {

// Looks up a development variable; absent when the development switch is off.
using Environment = std::function<std::optional<std::string>(const char*)>;
Environment processEnvironment();

inline constexpr const char* mainWindowIdFileKey = "QWK_WINDOW_ID_FILE";
inline constexpr const char* feedbackWindowIdFileKey = "QWK_FEEDBACK_WINDOW_ID_FILE";

// The frame for a window centred on a screen's available area, no higher than that area less 40.
QRect centredOnBuiltIn(const QRect& available, const QRect& frame);
// Connector names of built-in panels: eDP, LVDS, DSI.
bool isBuiltInName(const QString& screenName);
QScreen* builtInScreen();
// Writes the id as decimal digits, replacing the file atomically. False when it could not.
bool writeWindowId(const std::string& path, unsigned long long id);

// Applies both switches to a shown top-level window.
void apply(QWidget* window, const char* idFileKey, const Environment& environment);
// Applies once, the first time the window is shown.
void install(QWidget* window, const char* idFileKey,
             Environment environment = processEnvironment());

}  // namespace quenwick::WindowHook
