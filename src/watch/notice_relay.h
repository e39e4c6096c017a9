// The watcher runs each check in a child process of its own, so that what a check maps and
// allocates (ICU's data, the disk reading, the history) is given back when the check ends and the
// watcher stays small for the twelve hours between checks. The child's notices still have to be
// sent by the watcher: only the process that sent a notification hears its action being picked
// (GNOME Shell and Plasma send ActionInvoked to the sender alone). They travel over a
// SOCK_SEQPACKET socket pair, one packet a notice and one packet an answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "watch/check.h"

namespace quenwick::Watch {

// The largest packet either side reads; a notice is a few hundred bytes.
inline constexpr std::size_t kRelayPacketMax = 16 * 1024;

std::string encodeNotice(const Notice& notice);
// Absent for a packet that is not an encoded notice.
std::optional<Notice> decodeNotice(std::string_view packet);

// In the check's process: hands each notice to the watcher and waits for its answer.
class RelayNotifier : public Notifier {
  public:
    // `fd` stays owned by the caller.
    explicit RelayNotifier(int fd) : fd_(fd) {}
    std::optional<std::uint32_t> notify(const Notice& notice) override;
    // Why the last notice was not sent, as the watcher said or as the socket failed.
    const std::string& lastError() const { return lastError_; }
    std::string lastService() const override { return lastService_; }

  private:
    int fd_;
    std::string lastError_;
    std::string lastService_;
};

// In the check's process: whether `fd` is the relay the watcher passed (a socket). It is then made
// close-on-exec, so that nothing the check starts (pkcheck, pkexec and the helper it runs as
// root) holds a way to send notices in the user's name.
bool adoptRelay(int fd);

// In the watcher: reads one notice from `fd`, gives it to `notifier` (none: not sent) and answers
// whether it was sent, and when it was not, what `whyNot` says after the attempt. False at the
// end of the stream or when the socket fails; a packet that is not a notice is answered "not
// sent" and reading goes on.
bool serveOneNotice(int fd, Notifier* notifier, const std::function<std::string()>& whyNot = {});

}  // namespace quenwick::Watch
