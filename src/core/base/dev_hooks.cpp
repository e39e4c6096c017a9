/*
 * Gates QWK_ development variables behind the build-time switch and picks the history directory.
 * Each lookup has a form over an explicit switch and environment, so tests can drive both; the
 * plain forms feed the build's switch and the process environment into them.
 */
#include "core/base/dev_hooks.h"

#include "core/base/build_info.h"

namespace quenwick {

namespace DevHooks {

bool enabled() {
    return build::developmentHooks;
}

std::optional<std::string> variable(const char* name) {
    return variable(name, enabled(), processEnvironment);
}

std::optional<std::string> variable(const char* name, bool enabled,
                                    const EnvironmentLookup& environment) {
    // With the switch off the environment is never asked.
    if (!enabled) return std::nullopt;
    return environment(name);
}

}  // namespace DevHooks

std::optional<HistoryStore> historyStore() {
    return historyStore(DevHooks::enabled(), processEnvironment);
}

std::optional<HistoryStore> historyStore(bool hooksEnabled, const EnvironmentLookup& environment) {
    if (const auto dir = DevHooks::variable("QWK_HISTORY_DIR", hooksEnabled, environment);
        dir && !dir->empty()) {
        // Resolved now, so that a later change of working directory cannot move the history.
        std::error_code ec;
        auto absolute = std::filesystem::absolute(*dir, ec);
        // When the path cannot be made absolute, it is used as given.
        return HistoryStore(ec ? std::filesystem::path(*dir) : absolute);
    }
    // Reached when the override is off, unset or empty; no default directory means no history
    // store.
    const auto directory = HistoryStore::defaultDirectory(build::appId, environment);
    if (!directory) return std::nullopt;
    return HistoryStore(*directory);
}

}  // namespace quenwick
