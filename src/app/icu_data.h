// Hands the program's own ICU (linked in from ICU's static archives) the data in libicudata.so.
#pragma once

namespace quenwick::IcuData {

// Must run before the program's first ICU call (the report and the self-test; the window and the
// watcher are modules with the shared ICU). Without the shared data, ICU's calls fail and
// every caller falls back to its plain text (digits without grouping, ISO-like dates). Does
// nothing when the program is linked to ICU's shared libraries, which find their data themselves.
void useSharedData();

}  // namespace quenwick::IcuData
