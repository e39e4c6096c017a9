// The words machine-readable outputs use for verdicts, findings, connections, reasons and
// history states. They never follow the user's language and never change once published:
// scripts and alert rules match on them.
#pragma once

#include <string>

#include "core/health/health_judge.h"
#include "core/records/ata_reading.h"
#include "core/records/history_status.h"
#include "core/records/models.h"

namespace quenwick::StableKeys {

std::string verdict(Verdict verdict);
std::string finding(Finding::Kind kind);
std::string connection(Connection::Kind kind);
// "needsAdmin" for a read refused for lack of rights, else the reason's own kind.
std::string reason(const UnreadableReason& reason);
std::string history(HistoryStatus::Kind kind);
std::string ataStatus(AtaSmartStatus status);
// "danger", "caution", or "info" for a finding that leaves the verdict as it is.
std::string severity(const Finding& finding);

}  // namespace quenwick::StableKeys
