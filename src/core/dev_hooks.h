// The build-time development switch and the environment variables it lets through.
#pragma once

#include <optional>
#include <string>

#include "core/history_file.h"

namespace quenwick::DevHooks {

bool enabled();
// The variable's value when the switch is on and the variable is set; absent otherwise.
std::optional<std::string> variable(const char* name);

}  // namespace quenwick::DevHooks

namespace quenwick {
// Where the history lives: QWK_HISTORY_DIR (development builds), else the per-user default.
std::optional<HistoryStore> historyStore();
}  // namespace quenwick
