// The order of the disk list: built-in disks first, then device names in the platform's
// file-name order (case ignored, digit runs by value).
#pragma once

#include <string>
#include <vector>

#include "core/records/models.h"

namespace quenwick::DiskScanner {

// The ICU locale for comparing device names, from LC_ALL, LC_COLLATE, then LANG; the root
// locale ("") for C, POSIX or nothing set.
std::string collationLocale();

// Stable sort: built-in first, then bsdName by an ICU collator for `localeId` with numeric
// ordering on and strength secondary (so "sdb2" < "sdb10" and case is ignored).
void sortDisks(std::vector<DiskInfo>& disks, const std::string& localeId);

}  // namespace quenwick::DiskScanner
