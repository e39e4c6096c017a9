// Whether the desktop is in its light or dark appearance, and when that changes.
// The desktop portal's colour-scheme setting is asked first (it alone sees GNOME's dark style
// switch); without a portal answer the palette's lightness decides.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QDBusVariant;

namespace quenwick {

class Appearance : public QObject {
    Q_OBJECT

  public:
    // The one instance, created on first use on the main thread.
    static Appearance& instance();
    static bool isDark() { return instance().dark_; }

    // Tests and screenshots fix the appearance; std::nullopt returns to following the desktop.
    void setOverride(std::optional<bool> dark);

    // The portal's color-scheme value: 1 prefers dark, 2 light, 0 (or anything else) no preference.
    static std::optional<bool> fromColorScheme(uint value);

  signals:
    void changed(bool dark);

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    Appearance();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void readPortal();
    void update();

    std::optional<bool> override_;
    std::optional<bool> portal_;
    bool dark_ = false;
};

}  // namespace quenwick
