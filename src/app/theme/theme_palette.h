// Gives a window the palette of the current appearance and keeps it in step when that changes.
#pragma once

#include <QPalette>

class QWidget;

namespace quenwick::ThemePalette {

QPalette make(bool dark);
// Sets the palette on the window itself (never the application's: the appearance fallback reads
// that one) and repaints everything in it on every change of appearance.
void follow(QWidget* window);

}  // namespace quenwick::ThemePalette
