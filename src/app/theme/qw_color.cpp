/*
 * Defines each colour role's light and dark value and resolves them against Appearance at the
 * moment of the call, with no cache, so every call reflects the current appearance. The pair
 * functions hand back both values for code that resolves them itself; the plain functions resolve
 * at once. buttonFill is the one colour that ignores the appearance.
 */
#include "app/theme/qw_color.h"

#include "app/theme/appearance.h"

namespace quenwick::QWColor {

namespace {

// Channels are integers 0 to 255: the first three are the light value, the last three the dark.
Dynamic dynamic(int lr, int lg, int lb, int dr, int dg, int db) {
    return {QColor(lr, lg, lb), QColor(dr, dg, db)};
}

// The same fraction, 0 to 1, in all three channels.
QColor grey(double level) {
    return QColor::fromRgbF(level, level, level);
}

}  // namespace

QColor Dynamic::resolved() const {
    // Appearance::instance creates the Appearance on first use, so the first colour asked for also
    // starts following the desktop.
    return resolve(Appearance::isDark());
}

Dynamic secondaryTextPair() {
    return {grey(0.28), grey(0.81)};
}
Dynamic cardBackgroundPair() {
    return {QColor(255, 255, 255), QColor::fromRgbF(0.17, 0.17, 0.18)};
}
Dynamic cardBorderPair() {
    return {grey(0.84), grey(0.3)};
}

QColor secondaryText() {
    return secondaryTextPair().resolved();
}
QColor cardBackground() {
    return cardBackgroundPair().resolved();
}
QColor cardBorder() {
    return cardBorderPair().resolved();
}
QColor problemText() {
    return Dynamic{QColor::fromRgbF(0.66, 0.1, 0.1), QColor::fromRgbF(1.0, 0.659, 0.659)}
        .resolved();
}
QColor tileBackground() {
    return dynamic(243, 244, 246, 51, 51, 55).resolved();
}
QColor nextBackground() {
    return dynamic(238, 243, 251, 44, 52, 66).resolved();
}
// The empty track is a graphic that shows the bar's extent: 3:1 against the tile behind it.
QColor barTrack() {
    return dynamic(133, 138, 145, 128, 128, 136).resolved();
}
QColor barFill() {
    return dynamic(39, 75, 147, 127, 167, 240).resolved();
}
QColor barMarker() {
    return dynamic(168, 26, 26, 255, 176, 176).resolved();
}
QColor buttonFill() {
    // To rounding the same as the light values of barFill and focusRing: 0.153, 0.294 and 0.576 of
    // 255 give 39, 75 and 147.
    return QColor::fromRgbF(0.153, 0.294, 0.576);
}

QColor focusRing() {
    return dynamic(39, 75, 147, 127, 167, 240).resolved();
}
QColor scrollHandle() {
    return dynamic(150, 150, 156, 120, 120, 128).resolved();
}

Dynamic verdictTextPair(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return dynamic(14, 74, 33, 158, 230, 180);
        case Verdict::caution:
            return dynamic(97, 52, 0, 255, 201, 138);
        case Verdict::danger:
            return dynamic(122, 16, 16, 255, 176, 176);
        case Verdict::unreadable:
            // Unreadable, and any value outside the enum, fall through to the neutral grey pair
            // below.
            break;
    }
    return dynamic(61, 61, 66, 214, 214, 219);
}

Dynamic verdictTintPair(Verdict verdict) {
    switch (verdict) {
        case Verdict::healthy:
            return dynamic(218, 230, 222, 37, 59, 46);
        case Verdict::caution:
            return dynamic(235, 225, 214, 68, 50, 32);
        case Verdict::danger:
            return dynamic(241, 218, 218, 80, 38, 40);
        case Verdict::unreadable:
            // As in verdictTextPair, unreadable and any other value get the neutral pair.
            break;
    }
    return dynamic(227, 227, 227, 53, 53, 57);
}

QColor verdictText(Verdict verdict) {
    return verdictTextPair(verdict).resolved();
}
QColor verdictTint(Verdict verdict) {
    return verdictTintPair(verdict).resolved();
}

// The desktop's usual window greys, so cards stand out from the window in both appearances.
QColor windowBackground() {
    return dynamic(236, 236, 238, 30, 30, 32).resolved();
}
QColor primaryText() {
    return dynamic(0, 0, 0, 255, 255, 255).resolved().toRgb();
}

}  // namespace quenwick::QWColor
