// The window's background work: a scan and an update check each on a thread of its own, and
// neither one something the application waits for when it ends.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QThreadPool>
#include <memory>

#include "app/commands/update_check_action.h"
#include "app/disk_store.h"
#include "app_test_support.h"

namespace quenwick {
namespace {

using testing::ControlledScan;
using testing::waitFor;

TEST(BackgroundWork, ACheckNeverWaitsForAScanAndTheApplicationWaitsForNeither) {
    // One worker, as Qt's global pool has on a one-CPU host.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int savedMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);

    // A scan that hangs, as one does behind a forgotten polkit prompt.
    ControlledScan scan;
    DiskStore store(scan.function());
    testing::makeQuiet(store);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return scan.started() == 1; }));

    UpdateCheckAction action;
    UpdateCheckAction::Environment environment;
    environment.fetch = [] { return UpdateCheck::FetchOutcome::version("0.0.1"); };
    int alerts = 0;
    environment.showAlert = [&](QMessageBox* box, AlertPresenter::Completion) {
        ++alerts;
        delete box;
    };
    action.setEnvironment(std::move(environment));
    action.run();
    EXPECT_TRUE(waitFor([&] { return alerts == 1; })) << "the check waited for the scan";
    EXPECT_FALSE(action.isChecking());
    // ~QApplication waits for the global pool's threads; the blocked scan must not be one.
    EXPECT_EQ(pool->activeThreadCount(), 0);

    scan.release({});
    EXPECT_TRUE(waitFor([&] { return !store.isScanning(); }));
    pool->setMaxThreadCount(savedMax);
}

}  // namespace
}  // namespace quenwick
