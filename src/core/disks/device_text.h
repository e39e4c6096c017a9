// Turns free text reported by a device (a model name, a USB vendor or product string) into one
// clean line of bounded length, or nothing when no visible text remains.
#pragma once

#include <optional>
#include <string>

namespace quenwick::DeviceText {

// The most user-perceived characters (extended grapheme clusters) a cleaned text keeps.
inline constexpr int maxLength = 64;

// Control, format and line-break characters become spaces, percent signs go, runs of spaces
// collapse, blanks are trimmed and the text is cut to maxLength characters. Absent or nothing
// visible gives absent. Malformed UTF-8 is read with U+FFFD in place of each bad sequence.
std::optional<std::string> clean(const std::optional<std::string>& text);

}  // namespace quenwick::DeviceText
