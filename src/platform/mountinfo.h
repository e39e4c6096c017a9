// Parses /proc/self/mountinfo. Pure functions over text; malformed lines are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::platform {

struct MountInfoEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the path inside the file system that is mounted (bind mounts, subvolumes)
    std::string target;  // the mount point
    std::string mountOptions;
    std::string fsType;
    std::string source;
    std::string superOptions;
    bool operator==(const MountInfoEntry&) const = default;
};

// "id parent maj:min root target options [optional...] - fstype source superoptions", one per
// line, in the kernel's mount order.
std::vector<MountInfoEntry> parseMountInfo(std::string_view text);
std::optional<MountInfoEntry> parseMountInfoLine(std::string_view line);
// The kernel writes space, tab, newline and backslash in paths as \040, \011, \012, \134. Any
// three-digit octal escape below \400 is decoded; everything else stays as written.
std::string unescapeMountPath(std::string_view text);

}  // namespace quenwick::platform
