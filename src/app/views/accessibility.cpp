/*
 * Supplies Qt's accessibility layer with interfaces for the app's custom-painted widgets, chosen
 * by class name in a factory that `install` registers once. Gauge bars get a progress-bar
 * interface that reads the widget's current Gauge at every query, so nothing needs refreshing when
 * the gauge changes. Symbol views report themselves invisible. A set of other named classes get a
 * plain interface with a fitting role. `gaugeWords` builds the spoken text from localized strings
 * and is what the gauge interface reads out.
 */
#include "app/views/accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QWidget>
#include <cmath>

#include "app/views/gauge_bar.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Accessibility {

namespace {

// Rounds to a whole percent and formats it in the current locale's number style: 0.734 gives 73.
QString percent(double fraction) {
    return QString::fromStdString(
        Presentation::number(std::round(fraction * 100.0), L10n::currentLocale()));
}

class GaugeInterface : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit GaugeInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    // Qt reaches the value interface only through this cast; without it the gauge would expose no
    // numeric value, only text.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || t == QAccessible::Description) return words();
        return QAccessibleWidget::text(t);
    }

    // On the 0 to 100 scale given by the bounds below: a fraction of 0.5 is reported as 50. Writes
    // through setCurrentValue are ignored.
    QVariant currentValue() const override { return std::round(gauge().fraction * 100.0); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    // The cast holds because describe creates this interface only for objects whose class name is
    // quenwick::GaugeBar.
    const Gauge& gauge() const { return static_cast<const GaugeBar*>(widget())->gauge(); }
    QString words() const {
        // pastEnd is spoken when set, otherwise the fraction; gaugeWords switches to its past-end
        // wording for any value above 1.
        return gaugeWords(gauge().pastEnd.value_or(gauge().fraction), gauge().marker);
    }
};

// Drawn beside a text that says the same: nothing for a screen reader to read.
class HiddenInterface : public QAccessibleWidget {
  public:
    explicit HiddenInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Returning null leaves the object to Qt's other factories and its own interfaces. A RoundedPanel
// is a separator only when named "divider"; others get that default.
QAccessibleInterface* describe(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("quenwick::GaugeBar")) return new GaugeInterface(widget);
    if (className == QLatin1String("quenwick::SymbolView")) return new HiddenInterface(widget);
    if (className == QLatin1String("quenwick::RoundedPanel") &&
        object->objectName() == QLatin1String("divider"))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    if (className == QLatin1String("quenwick::TrendPlot"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    if (className == QLatin1String("quenwick::BusyIndicator"))
        return new QAccessibleWidget(widget, QAccessible::Animation);
    if (className == QLatin1String("quenwick::MetricTile") ||
        className == QLatin1String("quenwick::VerdictPanel") ||
        className == QLatin1String("quenwick::NextStepsView") ||
        className == QLatin1String("quenwick::FooterView") ||
        className == QLatin1String("quenwick::DiskCard"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

}  // namespace

void install() {
    // A function-local static is initialised once, so the factory is registered a single time
    // however often install is called.
    static const bool installed = [] {
        QAccessible::installFactory(describe);
        return true;
    }();
    (void)installed;
}

QString gaugeWords(double fraction, std::optional<double> marker) {
    // Past the end the bar is full, and the words say by how much rather than "100 %".
    QString words =
        QString::fromStdString(L10n::text(fraction > 1 ? "a11y.gauge.pastEnd" : "a11y.gauge.value",
                                          {percent(fraction).toStdString()}));
    if (marker)
        words += QString::fromStdString(L10n::text("list.separator")) +
                 QString::fromStdString(
                     L10n::text("a11y.gauge.marker", {percent(*marker).toStdString()}));
    return words;
}

}  // namespace quenwick::Accessibility
