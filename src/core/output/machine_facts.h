// What the machine-readable outputs say about the machine and the moment of the check.
#pragma once

#include <string>

#include "core/records/history_status.h"

namespace quenwick {

struct MachineFacts {
    std::string hostName;
    std::string system;         // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"
    std::string kernelRelease;  // as the kernel gives it: "6.1.0-58-amd64"
    Instant checkedAt;
    bool operator==(const MachineFacts&) const = default;
};

}  // namespace quenwick
