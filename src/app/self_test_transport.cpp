#include "app/self_test_transport.h"

#include <unistd.h>

#include <map>

#include "app/background_thread.h"
#include "platform/helper_client.h"
#include "platform/system_scan.h"

namespace quenwick {

namespace {

class SystemSelfTestTransport : public SelfTestTransport {
  public:
    void send(const std::string& disk, int action, SendDone done) override {
        // pkexec waits for the person at the authentication prompt: never on the main thread.
        runInBackground([disk, action, done = std::move(done)] {
            platform::SelfTestMode::Sent sent = platform::SelfTestMode::send(disk, action);
            postToMainThread([done, sent = std::move(sent)] { done(sent); });
        });
    }

    void poll(const std::string& disk, PollDone done) override {
        runInBackground([disk, done = std::move(done)] {
            std::map<std::string, std::string> sources;
            std::vector<DiskInfo> found = platform::scanSystemDisks({disk}, &sources);
            if (geteuid() != 0) found = platform::retryRefusedWithHelper(std::move(found), sources);
            // No History::attach: a look at the progress is not a reading of this launch.
            std::optional<DiskInfo> read;
            for (DiskInfo& d : found)
                if (d.bsdName == disk) read = std::move(d);
            postToMainThread([done, read = std::move(read)] { done(read); });
        });
    }
};

}  // namespace

std::unique_ptr<SelfTestTransport> makeSystemSelfTestTransport() {
    return std::make_unique<SystemSelfTestTransport>();
}

}  // namespace quenwick
