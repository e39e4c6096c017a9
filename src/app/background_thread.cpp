/*
 * Starts detached worker threads and queues closures back onto the main thread's event loop
 * through the application object.
 */
#include "app/background_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

namespace quenwick {

void runInBackground(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

void postToMainThread(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace quenwick
