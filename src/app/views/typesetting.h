// Line breaks a typesetter would allow, marked in a text before it is laid out: a number stays
// with its unit, a command in quotes stays whole, and Japanese breaks between phrases (ICU's
// phrase line breaking) rather than between any two characters. Marks are a no-break space
// (U+00A0) and the word joiner (U+2060), both invisible.
#pragma once

#include <string>

namespace quenwick::Typesetting {

std::string guard(const std::string& text);

}  // namespace quenwick::Typesetting
