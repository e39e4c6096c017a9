// The window's text styles. Sizes are in the same logical pixels as every length in the layout,
// so text and spacing keep their proportions on any screen.
#pragma once

#include <QFont>
#include <QString>

namespace quenwick::QWFont {

QFont title();
QFont diskTitle();
QFont heading();
QFont body();
QFont secondary();
QFont verdict();
QFont button();
QFont verdictLarge();
QFont verdictSymbol();  // sizes symbol images
QFont metricValue();    // digits of equal width
QFont sectionSymbol();  // sizes symbol images

// The desktop's user-interface family.
QString uiFamily();
// The family for metric values: the UI family when its digits are all equally wide, otherwise a
// family installed with the product whose digits are.
QString tabularFamily();
// True when every digit 0-9 of the font has the same advance.
bool hasTabularDigits(const QFont& font);

}  // namespace quenwick::QWFont
