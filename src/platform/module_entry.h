// Loads one of the program's own modules (window, watcher, update query) and finds its entry.
#pragma once

#include <filesystem>

namespace quenwick::platform {

// The address of `entry` in the module at `module`, loaded now if it is not already (modules
// are never unloaded). Null when the module cannot be loaded or lacks the entry; both are named
// on stderr with `name`.
void* moduleEntry(const std::filesystem::path& module, const char* name, const char* entry);

}  // namespace quenwick::platform
