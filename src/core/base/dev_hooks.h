// The build-time development switch and the environment variables it lets through.
#pragma once

#include <optional>
#include <string>

#include "core/history/history_file.h"

namespace quenwick::DevHooks {

bool enabled();
// The variable's value when the switch is on and the variable is set; absent otherwise.
std::optional<std::string> variable(const char* name);
// The same over a given switch and environment: with the switch off every variable is absent.
std::optional<std::string> variable(const char* name, bool enabled,
                                    const EnvironmentLookup& environment);

}  // namespace quenwick::DevHooks

namespace quenwick {
// Where the history lives: QWK_HISTORY_DIR (development builds), else the per-user default.
std::optional<HistoryStore> historyStore();
// The same over a given switch and environment. The switch filters only the QWK_ variables; the
// default location always reads the real XDG_DATA_HOME and HOME from `environment`.
std::optional<HistoryStore> historyStore(bool hooksEnabled, const EnvironmentLookup& environment);
}  // namespace quenwick
