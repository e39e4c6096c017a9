// Turns free text from outside the program into one clean line of bounded length, or nothing
// when no visible text remains. Every name that comes from a device, the kernel or another user
// passes through it where it enters the core: disk models, USB vendor and product strings, ATA
// model, serial and firmware, volume labels and mount-point names. Any local user can mount a
// file system on a directory whose name holds line breaks and terminal escape sequences; cleaned,
// such a name can neither forge a line of the report nor drive the reader's terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quenwick::DeviceText {

// The most user-perceived characters (extended grapheme clusters) a cleaned text keeps.
inline constexpr int maxLength = 64;
// The most bytes of UTF-8 a cleaned text keeps: one character may carry any number of combining
// marks, so counting characters alone bounds nothing.
inline constexpr std::size_t maxBytes = 1024;

// Control characters (C0, DEL, C1), format characters (the bidirectional overrides and isolates
// U+202A-U+202E and U+2066-U+2069 among them) and line breaks become spaces, percent signs go,
// runs of spaces collapse, blanks are trimmed and the text is cut to maxLength characters and
// maxBytes bytes. Absent or nothing visible gives absent. Malformed UTF-8 is read with U+FFFD in
// place of each bad sequence, so the result is always well-formed.
std::optional<std::string> clean(const std::optional<std::string>& text);

}  // namespace quenwick::DeviceText
