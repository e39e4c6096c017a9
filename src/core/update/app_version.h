// The application's own version and the strict filter and ordering for version texts. Versions
// come from the build and from the network, so both pass the same filter before any comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenwick::AppVersion {

// The longest accepted text is four pieces of four digits, 19 characters.
inline constexpr std::size_t maxCharacters = 19;
inline constexpr std::size_t maxPieces = 4;
inline constexpr std::size_t maxPieceDigits = 4;

// The version this build carries, when it passes the filter; absent otherwise.
std::optional<std::string> current();

// The text unchanged when it is 1 to 4 dot-separated pieces of 1 to 4 ASCII digits (and fewer
// than 20 user-perceived characters); absent for anything else. Nothing is trimmed.
std::optional<std::string> sanitized(const std::optional<std::string>& text);

// True when `version` is strictly newer than `than`; false when either side is not a valid
// version. Missing trailing pieces count as 0, so 1.2 and 1.2.0 are equal.
bool isNewer(const std::optional<std::string>& version, const std::optional<std::string>& than);

// The numeric pieces of a text split at "."; empty pieces are dropped and a piece that is not a
// base-10 number counts as 0. Meant for texts that passed `sanitized`.
std::vector<std::uint64_t> components(const std::string& text);

// The number of user-perceived characters (grapheme clusters) of a UTF-8 text; malformed bytes
// count as one character each.
std::size_t perceivedLength(const std::string& text);

}  // namespace quenwick::AppVersion
