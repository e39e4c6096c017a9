// A machine for the JSON and Prometheus outputs: one disk of each kind they treat differently,
// with counters at and past the 64-bit limit and names that need escaping.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/output/machine_facts.h"
#include "core/records/models.h"

namespace quenwick::testing {

MachineFacts outputFixtureFacts();
std::vector<DiskInfo> outputFixtureDisks();
// Runs `compose` in a child process with the given language and locale and returns what it gave;
// gettext and ICU start fresh there.
std::string composedIn(const std::string& language, const std::string& locale,
                       const std::function<std::string()>& compose);

}  // namespace quenwick::testing
