// Reads the udev database entry of a device (/run/udev/data/b<major>:<minor>). Pure functions
// over text; anything that is not an "E:KEY=VALUE" line is ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::platform {

using UdevProperties = std::map<std::string, std::string>;

UdevProperties parseUdevProperties(std::string_view text);
// udev writes unsafe bytes of *_ENC values as \xNN (two hex digits); other backslashes stay.
std::string decodeUdevEscapes(std::string_view text);
// The decoded value of an escaped property such as ID_MODEL_ENC; absent when missing. The plain
// ID_MODEL and ID_FS_LABEL hold '_' for spaces, so they are no substitute.
std::optional<std::string> udevText(const UdevProperties& properties, const std::string& encKey);

}  // namespace quenwick::platform
