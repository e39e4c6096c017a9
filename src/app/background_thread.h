// Work the window hands off and does not wait for: a scan, an update check. Each runs on a
// thread of its own, so a check never queues behind a scan (which may sit on a polkit prompt for
// a minute and a half), and the application's end does not wait for either: ~QApplication
// waits for Qt's global thread pool, which kept a closed window's process alive, unseen, for up
// to 30 s. The result is handed back to the main thread and dropped there when its receiver is
// gone.
#pragma once

#include <functional>

namespace quenwick {

// Runs `work` on a new detached thread and returns at once.
void runInBackground(std::function<void()> work);

// Queues `task` to run on the main thread's event loop; dropped when there is no application
// (any more).
void postToMainThread(std::function<void()> task);

}  // namespace quenwick
