// The state each disk was last seen in, per history key, kept in
// $XDG_STATE_HOME/quenwick/notified.json so that a state is told only once, across checks and
// across sessions.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/file_io.h"
#include "core/history/history_file.h"
#include "watch/disk_state.h"

namespace quenwick::Watch {

using NotifiedStates = std::map<std::string, DiskState>;

// {"version":1,"disks":{key:{"verdict":"caution","errors":"12"}}}; errors as a decimal text so that
// every 64-bit count survives readers that hold numbers as doubles. A disk told lost carries
// "lost":true, the id of its last notice "notice":N and the service that gave it "service":S.
std::string encodeNotified(const NotifiedStates& states);
// Absent for anything that is not such a file.
std::optional<NotifiedStates> decodeNotified(std::string_view json);

// What a load found.
struct NotifiedLoad {
    NotifiedStates states;
    // False when the record was there but could not be used (damaged, or not a readable file):
    // which disks were told is then not known.
    bool known = true;
    // The problem in the user's words, naming the file; empty when there was none.
    std::string problem;
};

struct NotifiedStore {
    std::filesystem::path file;
    // How long a check waits for another one (a `--once` beside the watcher) to finish its
    // load-notify-save; long enough for a few slow notification services.
    std::chrono::milliseconds lockWait{30000};

    // $XDG_STATE_HOME (else $HOME/.local/state) / quenwick / notified.json; absent when neither is
    // an absolute path.
    static std::optional<NotifiedStore> defaultStore(const EnvironmentLookup& environment);

    // A missing file is an empty record. A damaged one is set aside as
    // notified.broken-<seconds>.json beside it (`now` names it) and said so; anything else that
    // cannot be read is said and left.
    NotifiedLoad load(Instant now) const;
    // The record as it is, changing nothing; absent when it is missing or cannot be used.
    std::optional<NotifiedStates> peek() const;
    // The key of the disk whose last notice has `id`, given by `service`; absent when no disk's
    // has (an empty service never matches: that id may be any program's now).
    std::optional<std::string> diskOfNotice(std::uint32_t id, const std::string& service) const;
    // Creates the directories (0700) and replaces the file atomically.
    std::error_code save(const NotifiedStates& states) const;
    // Held from loading to saving, so that two checks at once tell each state once. Creates the
    // directories; absent (and `error` set) when the lock cannot be had within lockWait.
    std::optional<FileLock> lockForUpdate(std::error_code* error) const;
};

}  // namespace quenwick::Watch
