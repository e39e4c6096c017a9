// How the window reaches a disk for its self-test: a start or stop sent (as root directly, else
// through pkexec and the self-test helper), and a look at the disk's progress, which is an
// ordinary read (directly, or through the read helper that an active session may run without a
// password) and is never recorded in the history. Both run off the main thread; their answers
// come back on it. A seam: the window tests put a fake in its place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/records/models.h"
#include "platform/self_test_mode.h"

namespace quenwick {

class SelfTestTransport {
  public:
    using SendDone = std::function<void(const platform::SelfTestMode::Sent&)>;
    // The disk as read now; absent when the system no longer lists it.
    using PollDone = std::function<void(const std::optional<DiskInfo>&)>;

    virtual ~SelfTestTransport() = default;
    // `action`: QW_SELF_TEST_SHORT, _EXTENDED or _STOP. Returns at once.
    virtual void send(const std::string& disk, int action, SendDone done) = 0;
    // Returns at once.
    virtual void poll(const std::string& disk, PollDone done) = 0;
};

// This machine's disks.
std::unique_ptr<SelfTestTransport> makeSystemSelfTestTransport();

}  // namespace quenwick
