// The words of a desktop notification about one disk, in the user's language.
#pragma once

#include <string>

#include "core/health/health_judge.h"
#include "core/records/models.h"

namespace quenwick::Watch {

struct Notice {
    std::string summary;  // the disk named as the window names it, and the verdict
    std::string body;     // the most important finding, then what the verdict means
    bool critical = false;
    bool operator==(const Notice&) const = default;
};

// For a caution or danger assessment of `disk`; `locale` formats the numbers in the finding.
Notice noticeFor(const DiskInfo& disk, const Assessment& assessment, const std::string& locale);

}  // namespace quenwick::Watch
