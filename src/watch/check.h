// One check of the background watcher: scan, read health (through the helper only when polkit
// allows it without asking), record the history as a launch of its own, and tell the user about
// disks that got worse.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/history/history_file.h"
#include "core/records/models.h"
#include "platform/helper_client.h"
#include "watch/notice.h"
#include "watch/notified_store.h"

namespace quenwick::Watch {

// Sends one notification: the service's id for it, absent when it could not be sent.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual std::optional<std::uint32_t> notify(const Notice& notice) = 0;
    // Which service gave the id of the last notice sent (see DiskState::noticeService); empty
    // when not known.
    virtual std::string lastService() const { return {}; }
};

// The machine a check runs on; tests put fixtures in every place.
struct Machine {
    // Finds the disks and reads their health directly, filling bsdName -> health source.
    std::function<std::vector<DiskInfo>(std::map<std::string, std::string>*)> scan;
    // Whether the process is root (direct reads had every privilege; no helper).
    bool isRoot = false;
    // Whether polkit lets this process run the helper with no authentication prompt.
    std::function<bool()> helperAllowed;
    // The helper run for refused reads (asked for only after helperAllowed said yes).
    std::function<platform::HelperCommand()> helperCommand;
    std::optional<HistoryStore> history;
    std::optional<NotifiedStore> notified;
    std::function<Instant()> now;
};

struct CheckResult {
    struct Told {
        Notice notice;
        bool sent = false;
    };
    std::vector<Told> notices;  // in disk order
    bool anyRead = false;       // no reading: nothing was recorded and nothing written
    bool helperRun = false;
    std::optional<std::error_code> historyError;  // a recording save that failed
    bool noHistoryLocation = false;
    std::optional<std::error_code> notifiedError;  // saving the notified states failed
    std::string notifiedFile;                      // where they are kept, for the messages
    // The record of notified disks could not be used as it was (damaged and set aside, not a
    // readable file, held by another check), in the user's words; the history stood in for it.
    std::vector<std::string> notifiedProblems;
    // Every notice owed was sent.
    bool allSent() const;
};

// `session` must differ from every earlier check's so that each check counts as its own launch.
// `notifier` null: there is no way to notify (no session bus); the notices are still decided and
// returned, and stay unremembered so that a later check tells them. The record of notified disks
// is held locked from its load to its save, so that two checks at once tell each state once.
CheckResult runCheck(const Machine& machine, const std::string& session, Notifier* notifier,
                     const std::string& locale);

// A fresh session identifier (a random UUID) for one check.
std::string newSession();

}  // namespace quenwick::Watch
