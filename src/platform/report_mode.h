// `quenwick --report`: scan, compare with the history without writing it, print, exit 0.
// Runs before and without any Qt object, so it works over SSH with no display.
#pragma once

namespace quenwick::platform {

// Returns the process exit status (always 0).
int runReportMode();

}  // namespace quenwick::platform
