#include "app/app_activation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QWindow>
#include <memory>

#include "app/disk_store.h"
#include "app/main_window.h"
#include "app/views/content_view.h"
#include "core/base/build_info.h"
#include "core/history/history.h"

namespace quenwick {

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
// A first window that does not answer within this time is hung; this launch gives up on it.
constexpr int kActivateTimeoutMs = 5000;

// A value inside a `v` arrives as the value itself or still wrapped, depending on the path.
QVariant unwrapped(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

void takeFocusRights(const QVariantMap& platformData) {
    // Qt's Wayland platform reads the token from the environment when the window asks for the
    // focus; on X11 the startup id ends the launcher's busy cursor.
    const QString token =
        unwrapped(platformData.value(QStringLiteral("activation-token"))).toString();
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const QString startup =
        unwrapped(platformData.value(QStringLiteral("desktop-startup-id"))).toString();
    if (!startup.isEmpty()) qputenv("DESKTOP_STARTUP_ID", startup.toUtf8());
}

}  // namespace

QString AppActivation::busName() {
    return QString::fromUtf8(build::appId);
}

QString AppActivation::objectPath() {
    return QLatin1Char('/') + busName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

QVariantMap AppActivation::launchPlatformData() {
    QVariantMap data;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    if (const QString startup = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !startup.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), startup);
    return data;
}

AppActivation::AppActivation(QObject* parent) : QObject(parent) {
    new ApplicationAdaptor(this);
}

AppActivation::Claim AppActivation::claim(QDBusConnection bus, const QVariantMap& platformData) {
    if (!bus.isConnected()) return Claim::noBus;
    // The object first: a call queued for the name while this process was being started by the
    // bus is delivered as soon as the name is ours.
    if (!bus.registerObject(objectPath(), this)) return Claim::noBus;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr) return Claim::noBus;
    const auto reply =
        daemon->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::owned;
    bus.unregisterObject(objectPath());
    if (!reply.isValid()) return Claim::noBus;
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), objectPath(), kInterface,
                                                       QStringLiteral("Activate"));
    call << platformData;
    // Never start a window through the bus from here: this launch is the one that would be.
    call.setAutoStartService(false);
    const QDBusMessage answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
    // The holder that does not answer is hung, or just went away: this launch opens the window.
    return answer.type() == QDBusMessage::ReplyMessage ? Claim::activatedOther : Claim::noBus;
}

void AppActivation::activate(const QVariantMap& platformData) {
    takeFocusRights(platformData);
    emit activateRequested();
}

void AppActivation::activateAction(const QString& name, const QVariantList& parameter,
                                   const QVariantMap& platformData) {
    takeFocusRights(platformData);
    emit activateRequested();
    if (name == QLatin1String(openDiskAction) && parameter.size() == 1) {
        const QVariant key = unwrapped(parameter.front());
        if (key.userType() == QMetaType::QString) emit diskRequested(key.toString());
    }
}

void followActivation(AppActivation& activation, MainWindow& window) {
    QObject::connect(&activation, &AppActivation::activateRequested, &window, [&window] {
        window.show();
        if (window.isMinimized())
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.raise();
        window.activateWindow();
    });
    // The key of the disk to show once the scan asked for has ended.
    auto wanted = std::make_shared<QString>();
    const auto scrollToWanted = [&window, wanted] {
        if (wanted->isEmpty() || window.store().isScanning()) return;
        for (const DiskInfo& disk : window.store().disks()) {
            if (QString::fromStdString(History::key(disk)) == *wanted) {
                window.contentView()->scrollToCard(QString::fromStdString(disk.id()), false);
                break;
            }
        }
        wanted->clear();
    };
    QObject::connect(&activation, &AppActivation::diskRequested, &window,
                     [&window, wanted, scrollToWanted](const QString& key) {
                         *wanted = key;
                         // A notice is newer than the window's last reading: read again first.
                         window.store().rescan();
                         scrollToWanted();
                     });
    QObject::connect(&window.store(), &DiskStore::isScanningChanged, &window, scrollToWanted);
}

ApplicationAdaptor::ApplicationAdaptor(AppActivation* parent)
    : QDBusAbstractAdaptor(parent), activation_(parent) {}

void ApplicationAdaptor::Activate(const QVariantMap& platformData) {
    activation_->activate(platformData);
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap& platformData) {
    // The window opens no files: an Open is an activation.
    activation_->activate(platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData) {
    activation_->activateAction(name, parameter, platformData);
}

}  // namespace quenwick
