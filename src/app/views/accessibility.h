// What screen readers (Orca, through Qt's AT-SPI bridge) are told about the painted views:
// gauges are progress bars with their value and marker in words, tiles and panels are named
// groups, symbols beside a text are hidden, the busy indicator is an animation.
#pragma once

#include <QString>
#include <optional>

namespace quenwick::Accessibility {

// Registers the descriptions with Qt's accessibility; harmless to call more than once.
void install();

// A gauge's value and marker in words, in the user's language; a fraction above 1 is said as
// a full bar with the value past its end.
QString gaugeWords(double fraction, std::optional<double> marker);

}  // namespace quenwick::Accessibility
