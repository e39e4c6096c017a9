/*
 * Keeps one process-wide answer to whether the window should be dark. It picks, in this order, a
 * fixed override, the desktop portal's colour-scheme setting, and the application palette's
 * lightness. The constructor subscribes to the portal's SettingChanged signal and starts one
 * asynchronous Read, and both answers land in portal_. Palette changes arrive through an event
 * filter on the application. Every path ends in update(), which recomputes the choice and emits
 * changed only when it differs from the stored value.
 */
#include "app/theme/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QPalette>

namespace quenwick {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value once or twice in variants depending on its version.
QVariant unwrap(QVariant value) {
    // Loops only while the value really holds a QDBusVariant, so a value wrapped twice yields its
    // inner value and a plain integer passes through untouched.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool paletteIsDark() {
    // The application palette is the desktop's: windows set their own, never the application's.
    const QPalette palette = QApplication::palette();
    // A dark grey background under white text gives true; black text on white gives false.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

}  // namespace

Appearance& Appearance::instance() {
    static Appearance* appearance = new Appearance();  // lives until the process ends
    return *appearance;
}

Appearance::Appearance() {
    qApp->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no portal answer is ever asked for, portal_ stays empty and the
    // palette decides.
    if (bus.isConnected()) {
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                    this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
    // Set directly rather than through update(), so the first value emits no changed signal; the
    // portal's answer arrives later and may change it then.
    dark_ = paletteIsDark();
}

std::optional<bool> Appearance::fromColorScheme(uint value) {
    if (value == 1) return true;
    if (value == 2) return false;
    return std::nullopt;
}

void Appearance::setOverride(std::optional<bool> dark) {
    override_ = dark;
    update();
}

void Appearance::readPortal() {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    // Asynchronous: the main thread never waits for the bus.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // An error reply leaves portal_ as it was; a value that is not an integer, or the 0 of no
        // preference, empties portal_ and hands the choice back to the palette.
        if (!reply.isError()) {
            bool ok = false;
            const uint scheme = unwrap(reply.value()).toUInt(&ok);
            portal_ = ok ? fromColorScheme(scheme) : std::nullopt;
            update();
        }
        // deleteLater because the watcher is still inside its own finished signal.
        w->deleteLater();
    });
}

void Appearance::onSettingChanged(const QString& group, const QString& key,
                                  const QDBusVariant& value) {
    // The portal reports changes to every setting; all but the colour scheme are ignored.
    if (group != appearanceGroup || key != colorSchemeKey) return;
    bool ok = false;
    const uint scheme = unwrap(value.variant()).toUInt(&ok);
    portal_ = ok ? fromColorScheme(scheme) : std::nullopt;
    update();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the event still reaches the application; the filter only
    // watches.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) update();
    return QObject::eventFilter(watched, event);
}

void Appearance::update() {
    // With no override and a portal answer of no preference, a palette change alone can flip the
    // result.
    const bool dark = override_ ? *override_ : portal_ ? *portal_ : paletteIsDark();
    if (dark == dark_) return;
    dark_ = dark;
    emit changed(dark_);
}

}  // namespace quenwick
