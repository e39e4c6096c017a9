// Hands an address to the desktop: web pages and local files to their default handlers,
// mailto: links to the user's mail program, and "desktop-entry:<id>" to an installed
// application (used for the backup tool).
#pragma once

#include <string>

namespace quenwick::platform {

// True only when a handler accepted the address; false when none is set up or the launch failed.
bool openURL(const std::string& uri);

}  // namespace quenwick::platform
