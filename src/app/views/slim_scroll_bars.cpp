/*
 * Builds one style sheet for both scroll bars of a scroll area, with a thin rounded handle, a
 * transparent track and zero-size arrow buttons, and applies it again whenever Appearance reports
 * a change. apply() styles the area at once and then ties a restyle to Appearance::changed.
 */
#include "app/views/slim_scroll_bars.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

#include "app/theme/appearance.h"
#include "app/theme/qw_color.h"

namespace quenwick::SlimScrollBars {

namespace {

// Qt's style sheets draw the bar without the style's arrow buttons; colours are written in
// because palette() references are resolved once, not at each appearance change.
QString sheet() {
    const QString handle = QWColor::scrollHandle().name();
    QColor hover = QWColor::scrollHandle();
    // The hover and pressed handle stands out from the plain one in either mode: 135 % lighter on
    // a dark appearance, 125 % darker on a light one.
    hover = Appearance::isDark() ? hover.lighter(135) : hover.darker(125);
    // The first arg() fills both %1 places with the thickness, so the vertical width and the
    // horizontal height are the same. The two-string arg() then fills the remaining %2 with the
    // handle colour and %3 with the hover colour.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 2px 2px 0; "
               "}"
               "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px;"
               " margin: 0 1px; }"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed {"
               " background: %3; margin: 0; border-radius: 4px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: "
               "none;"
               " background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0 2px 2px "
               "2px; }"
               "QScrollBar::handle:horizontal { background: %2; border-radius: 3px; min-width: "
               "32px;"
               " margin: 1px 0; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0;"
               " border: none; background: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: "
               "none; }")
        .arg(thickness)
        .arg(handle, hover.name());
}

// Each call builds the sheet afresh, so it picks up the current handle colour and dark or light
// state.
void style(QAbstractScrollArea* area) {
    const QString text = sheet();
    area->verticalScrollBar()->setStyleSheet(text);
    area->horizontalScrollBar()->setStyleSheet(text);
}

}  // namespace

void apply(QAbstractScrollArea* area) {
    style(area);
    // The area is the connection's context, so Qt drops the connection when the area is destroyed.
    // The QPointer also lets the lambda skip the restyle if the area is already gone when it runs.
    QPointer<QAbstractScrollArea> guard(area);
    QObject::connect(&Appearance::instance(), &Appearance::changed, area, [guard] {
        if (guard) style(guard);
    });
}

}  // namespace quenwick::SlimScrollBars
