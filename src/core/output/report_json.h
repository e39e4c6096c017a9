// `quenwick --report --json`: one JSON document with the machine, the time of the check and
// every disk. Keys, verdicts and other stable words never change with the language; the texts
// beside them follow it. docs/report-json.md describes the document.
#pragma once

#include <string>
#include <vector>

#include "core/output/machine_facts.h"
#include "core/records/models.h"

namespace quenwick::ReportJson {

// Raised when a key is renamed or removed, or a value changes its meaning.
inline constexpr int schemaVersion = 1;

// Pretty-printed with sorted keys and a final line feed.
std::string document(const MachineFacts& machine, const std::vector<DiskInfo>& disks,
                     const std::string& locale);

}  // namespace quenwick::ReportJson
