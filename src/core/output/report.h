// The plain-text report of every disk, printed by `quenwick --report` and copied by the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/models.h"

namespace quenwick::Report {

inline constexpr std::string_view flag = "--report";

// True when one of the arguments (the program path included) is exactly the flag.
bool requested(int argc, const char* const* argv);
// `system` is the running system's description, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0".
std::string text(const std::vector<DiskInfo>& disks, const std::string& locale,
                 const std::string& system);

}  // namespace quenwick::Report
