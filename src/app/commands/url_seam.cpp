/*
 * Holds one process-wide replaceable opener, a function-local static, which every URL open goes
 * through.
 */
#include "app/commands/url_seam.h"

#include "platform/url_opener.h"

namespace quenwick::app {

URLOpener& urlOpener() {
    static URLOpener opener = [](const std::string& uri) { return platform::openURL(uri); };
    return opener;
}

bool openURL(const std::string& uri) {
    return urlOpener()(uri);
}

}  // namespace quenwick::app
