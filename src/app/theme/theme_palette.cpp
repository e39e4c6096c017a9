/*
 * Builds a light or dark QPalette from fixed colours and attaches it to a window, replacing it
 * whenever the shared Appearance object signals a change. `make` fills the same roles in all three
 * colour groups from the dark flag alone. `follow` sets the palette once at the current
 * appearance. It then connects a handler that rebuilds the palette for the new flag and repaints
 * the window and every child widget.
 */
#include "app/theme/theme_palette.h"

#include <QPointer>
#include <QWidget>

#include "app/theme/appearance.h"
#include "app/theme/qw_color.h"

namespace quenwick::ThemePalette {

// Disabled differs from Active and Inactive only in the text roles, which take the dim grey; every
// other role is the same in all three groups, so a window looks alike whether focused or not.
QPalette make(bool dark) {
    const QColor window = dark ? QColor(30, 30, 32) : QColor(236, 236, 238);
    const QColor text = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor base = dark ? QColor(43, 43, 46) : QColor(255, 255, 255);
    const QColor button = dark ? QColor(58, 58, 62) : QColor(246, 246, 247);
    const QColor dim = dark ? QColor(140, 140, 145) : QColor(150, 150, 155);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, disabled ? dim : text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, disabled ? dim : text);
        // The menu bar and menus draw with these; leaving them out leaves dark text on dark.
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, disabled ? dim : text);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, dim);
        // Highlight takes the button fill whatever `dark` is, and highlighted text is white in
        // both appearances.
        palette.setColor(group, QPalette::Highlight, QWColor::buttonFill());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, dark ? QColor(80, 80, 85) : QColor(255, 255, 255));
        palette.setColor(group, QPalette::Midlight,
                         dark ? QColor(66, 66, 70) : QColor(228, 228, 230));
        palette.setColor(group, QPalette::Mid, dark ? QColor(50, 50, 54) : QColor(200, 200, 204));
        palette.setColor(group, QPalette::Dark, dark ? QColor(20, 20, 22) : QColor(160, 160, 164));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

void follow(QWidget* window) {
    window->setPalette(make(Appearance::isDark()));
    // The window is the connection's context, so Qt drops the handler when the window is
    // destroyed; the guard also makes the handler return at once if the window has gone.
    QPointer<QWidget> guard(window);
    QObject::connect(&Appearance::instance(), &Appearance::changed, window, [guard](bool dark) {
        if (!guard) return;
        guard->setPalette(make(dark));
        // Painted widgets resolve their colours while painting; a repaint is all they need.
        for (QWidget* child : guard->findChildren<QWidget*>()) child->update();
        guard->update();
    });
}

}  // namespace quenwick::ThemePalette
