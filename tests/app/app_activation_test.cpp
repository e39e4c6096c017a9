#include "app/app_activation.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/content_view.h"
#include "app_test_support.h"
#include "core/history/history.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

using testing::waitFor;

// A session bus of the test's own, so that the names asked for never meet a desktop's.
class PrivateBus {
  public:
    PrivateBus() {
        address_ = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--address=") + address_});
        up_ = waitFor([this] { return connect(QStringLiteral("probe")).isConnected(); }, 10000);
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    bool up() const { return up_; }
    const QString& address() const { return address_; }
    // A connection of its own, as another process would have.
    QDBusConnection connect(const QString& name) {
        const QString unique = name + QString::number(names_.size());
        names_.push_back(unique);
        return QDBusConnection::connectToBus(address_, unique);
    }
    QString directory() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
    bool up_ = false;
};

#define REQUIRE_BUS(bus) \
    if (!(bus).up()) GTEST_SKIP() << "no dbus-daemon to start a private session bus"

// A second `quenwick` asks the window already open to come forward, with what it knows of its
// launch, and ends without opening one of its own.
TEST(AppActivation, ASecondLaunchBringsTheFirstWindowForwardAndEnds) {
    PrivateBus bus;
    REQUIRE_BUS(bus);
    AppActivation first;
    ASSERT_EQ(first.claim(bus.connect(QStringLiteral("first")), {}), AppActivation::Claim::owned);
    QSignalSpy activated(&first, &AppActivation::activateRequested);

    QProcess second;
    QProcessEnvironment env;
    for (const auto& [name, value] :
         {std::pair{"QT_QPA_PLATFORM", QStringLiteral("offscreen")},
          std::pair{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, std::pair{"HOME", bus.directory()},
          std::pair{"XDG_RUNTIME_DIR", bus.directory()},
          std::pair{"XDG_DATA_HOME", bus.directory() + QStringLiteral("/data")},
          std::pair{"LANG", QStringLiteral("C.UTF-8")},
          std::pair{"DESKTOP_STARTUP_ID", QStringLiteral("launcher-42_TIME1234")}})
        env.insert(QString::fromLatin1(name), value);
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUENWICK_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    // The first window answers in this thread's event loop while the second launch waits.
    const bool ended = waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000);
    if (!ended) second.kill();
    ASSERT_TRUE(ended) << "the second launch opened a window of its own";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(activated.count(), 1);
    // The launcher's startup id came along, for the first window to take the focus with.
    EXPECT_EQ(qgetenv("DESKTOP_STARTUP_ID"), QByteArray("launcher-42_TIME1234"));
    qunsetenv("DESKTOP_STARTUP_ID");
}

// A click on a notice asks the window for its disk: the window reads the disks again and shows
// that disk's card.
TEST(AppActivation, AnActionOnADiskRescansAndScrollsToItsCard) {
    PrivateBus bus;
    REQUIRE_BUS(bus);
    std::atomic<int> scans = 0;
    DiskStore store([&scans](const std::optional<HistoryStore>&) {
        ++scans;
        return fixtures::all();
    });
    testing::makeQuiet(store);
    MainWindow window(store);
    window.show();
    AppActivation activation;
    followActivation(activation, window);
    ASSERT_EQ(activation.claim(bus.connect(QStringLiteral("window")), {}),
              AppActivation::Claim::owned);
    store.rescan();
    ASSERT_TRUE(waitFor([&] { return scans == 1 && !store.isScanning(); }));
    QScrollBar* bar = window.contentView()->scrollArea()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    const DiskInfo wanted = fixtures::all().back();
    QDBusMessage call = QDBusMessage::createMethodCall(
        AppActivation::busName(), AppActivation::objectPath(),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
    call << QString::fromLatin1(AppActivation::openDiskAction)
         << QVariantList{QVariant::fromValue(
                QDBusVariant(QString::fromStdString(History::key(wanted))))}
         << QVariantMap();
    bus.connect(QStringLiteral("watcher")).asyncCall(call);

    ASSERT_TRUE(waitFor([&] { return scans == 2 && !store.isScanning() && bar->value() > 0; }));
    auto* card =
        window.findChild<QWidget*>(QStringLiteral("card-") + QString::fromStdString(wanted.id()));
    ASSERT_NE(card, nullptr);
    const int cardTop = card->mapTo(window.contentView()->scrollArea()->widget(), QPoint(0, 0)).y();
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), cardTop));
}

}  // namespace
}  // namespace quenwick
