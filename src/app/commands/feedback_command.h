// The Help menu's feedback item, and the development switch that opens the feedback window
// once the first disk list is in, for automated capture.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QAction;

namespace quenwick {

class DiskStore;
class MainWindow;

// A development variable; absent when the development switch is off.
using FeedbackEnvironment = std::function<std::optional<std::string>(const char*)>;

// Appends "menu.feedback" to the Help menu, after the separator below the help item, and arms
// QWK_OPEN_FEEDBACK on the window's content. Returns the new item.
QAction* installFeedbackItem(MainWindow& window, DiskStore& store);
QAction* installFeedbackItem(MainWindow& window, DiskStore& store, FeedbackEnvironment environment);

}  // namespace quenwick
