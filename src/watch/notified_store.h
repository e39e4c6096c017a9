// The state each disk was last seen in, per history key, kept in
// $XDG_STATE_HOME/quenwick/notified.json so that a state is told only once, across checks and
// across sessions.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/history/history_file.h"
#include "watch/disk_state.h"

namespace quenwick::Watch {

using NotifiedStates = std::map<std::string, DiskState>;

// {"version":1,"disks":{key:{"verdict":"caution","errors":"12"}}}; errors as a decimal text so that
// every 64-bit count survives readers that hold numbers as doubles.
std::string encodeNotified(const NotifiedStates& states);
// Absent for anything that is not such a file.
std::optional<NotifiedStates> decodeNotified(std::string_view json);

struct NotifiedStore {
    std::filesystem::path file;

    // $XDG_STATE_HOME (else $HOME/.local/state) / quenwick / notified.json; absent when neither is
    // an absolute path.
    static std::optional<NotifiedStore> defaultStore(const EnvironmentLookup& environment);

    // A missing file is an empty record; a damaged one too (it only costs a repeated notice),
    // and it is replaced at the next save.
    NotifiedStates load() const;
    std::error_code save(const NotifiedStates& states) const;
};

}  // namespace quenwick::Watch
