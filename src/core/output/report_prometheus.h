// `quenwick --report --prometheus`: the disks in the Prometheus text exposition format, for the
// node exporter's textfile collector. Names follow Prometheus conventions: base units in the
// name, `_total` on counters; verdicts as a state set so alert rules can match on them.
#pragma once

#include <string>
#include <vector>

#include "core/output/machine_facts.h"
#include "core/records/models.h"

namespace quenwick::ReportPrometheus {

std::string text(const MachineFacts& machine, const std::vector<DiskInfo>& disks);

}  // namespace quenwick::ReportPrometheus
