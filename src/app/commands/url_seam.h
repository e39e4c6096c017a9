// Where the window hands web pages and settings links to the desktop; tests put a recorder here.
#pragma once

#include <functional>
#include <string>

namespace quenwick::app {

using URLOpener = std::function<bool(const std::string&)>;

// The opener in use; platform::openURL unless replaced.
URLOpener& urlOpener();
bool openURL(const std::string& uri);

}  // namespace quenwick::app
