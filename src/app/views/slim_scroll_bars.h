// Slim, arrowless scroll bars in the manner of GNOME and KDE: a thin rounded handle on a clear
// track, recoloured when the appearance changes.
#pragma once

class QAbstractScrollArea;

namespace quenwick::SlimScrollBars {

constexpr int thickness = 10;

void apply(QAbstractScrollArea* area);

}  // namespace quenwick::SlimScrollBars
