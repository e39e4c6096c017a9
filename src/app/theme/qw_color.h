// The window's colours by role. Each themed colour has a light and a dark value and is resolved
// against the current appearance every time it is asked for, so painting code simply asks again.
#pragma once

#include <QColor>

#include "core/health/health_judge.h"

namespace quenwick::QWColor {

// A themed colour: both values, resolved on demand.
struct Dynamic {
    QColor light;
    QColor dark;
    QColor resolve(bool isDark) const { return isDark ? dark : light; }
    QColor resolved() const;  // against Appearance::isDark()
};

Dynamic secondaryTextPair();
Dynamic cardBackgroundPair();
Dynamic cardBorderPair();
Dynamic verdictTextPair(Verdict verdict);
Dynamic verdictTintPair(Verdict verdict);

QColor secondaryText();
QColor cardBackground();
QColor cardBorder();
QColor problemText();
QColor tileBackground();
QColor nextBackground();
QColor barTrack();
QColor barFill();
QColor barMarker();
QColor buttonFill();  // the same in both appearances
QColor verdictText(Verdict verdict);
QColor verdictTint(Verdict verdict);
// The window behind the cards and the primary text colour.
QColor windowBackground();
QColor primaryText();
// The keyboard focus ring: the button blue on light, a lighter blue that shows on dark.
QColor focusRing();
// The slim scroll bar's handle.
QColor scrollHandle();

}  // namespace quenwick::QWColor
