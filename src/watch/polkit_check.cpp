/*
 * Runs pkcheck synchronously for this process's pid, with its output discarded, and reports
 * whether polkit allows the health helper with no prompt. If pkcheck cannot be started, the answer
 * is no.
 */
#include "watch/polkit_check.h"

#include <glib.h>
#include <unistd.h>

#include <string>

namespace quenwick::Watch {

bool helperAllowedWithoutPrompt() {
    const std::string pid = std::to_string(::getpid());
    const gchar* argv[] = {"pkcheck",   "--action-id", "org.quenwick.Quenwick.read-health",
                           "--process", pid.c_str(),   nullptr};
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(
        nullptr, const_cast<gchar**>(argv), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr, &status, &error);
    if (!ran) {
        g_clear_error(&error);
        return false;  // no polkit: pkexec could not run the helper either
    }
    // Any nonzero exit or death by signal counts as no.
    return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace quenwick::Watch
