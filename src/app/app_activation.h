// One window per session: the window owns the application's name on the session bus and answers
// org.freedesktop.Application there, so that launchers, a second `quenwick` and a click on a
// notice (D-Bus activation starts the window when none runs) all reach the window already open.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace quenwick {

class MainWindow;

class AppActivation : public QObject {
    Q_OBJECT

  public:
    enum class Claim {
        owned,           // this process is the window of the session
        activatedOther,  // another process is, and was asked to come forward
        noBus,           // no session bus (or the name could not be had): run alone
    };

    // The action a notice's click asks for; its one parameter is the disk's history key.
    static constexpr const char* openDiskAction = "open-disk";
    // The desktop file id, which D-Bus activation requires the bus name to be.
    static QString busName();
    // The bus name with its dots as slashes, as org.freedesktop.Application asks.
    static QString objectPath();
    // What this launch knows that lets the first window take the focus (the launcher's startup
    // id on X11, its activation token on Wayland).
    static QVariantMap launchPlatformData();

    explicit AppActivation(QObject* parent = nullptr);

    // Offers the interface on `bus` and asks for the name; when another process holds it, asks
    // that one to activate with `platformData`.
    Claim claim(QDBusConnection bus, const QVariantMap& platformData = launchPlatformData());

    // Called by the bus interface.
    void activate(const QVariantMap& platformData);
    void activateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

  signals:
    void activateRequested();
    // Asked to show the disk with this history key (and read it again).
    void diskRequested(const QString& key);
};

// Brings `window` forward on every activation; a disk asked for is read again and its card
// scrolled into view once the scan that follows has ended.
void followActivation(AppActivation& activation, MainWindow& window);

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationAdaptor(AppActivation* parent);

  public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

  private:
    AppActivation* activation_;
};

}  // namespace quenwick
