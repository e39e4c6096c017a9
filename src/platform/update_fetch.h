// The update query made through the fetch module, so that libcurl and the libraries it brings
// are loaded at the first query instead of before the window's first frame.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/update/update_check.h"

namespace quenwick::UpdateFetch {

// Queries https://HOST/latest.json through the module at `module` (see UpdateChecker for the
// rules of the query). The module stays loaded for later queries. A missing or damaged module
// is named on stderr and the endpoint counts as not reached.
UpdateCheck::FetchOutcome latestVersion(const std::optional<std::filesystem::path>& module,
                                        const std::string& host, double timeout);

}  // namespace quenwick::UpdateFetch
