// `quenwick --self-test short|extended|stop DISK`: starts or stops one disk's own self-test. As
// root directly through the probe; otherwise through quenwick-self-test-helper with pkexec, under
// its own polkit action (the read action does not start tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/self_test.h"

namespace quenwick::platform::SelfTestMode {

inline constexpr const char* flag = "--self-test";

// QW_SELF_TEST_SHORT, _EXTENDED or _STOP for "short", "extended", "stop"; absent otherwise.
std::optional<int> actionFrom(std::string_view word);

// What the disk answered: a QW_SELF_TEST_* code, its status and what the disk said.
struct Answer {
    int code = QW_SELF_TEST_NO_DEVICE;
    std::int32_t status = 0;
    qw_self_test_info info{};
};

// The self-test helper's line for `name` (format in probe/helper_protocol.h), parsed strictly:
// exactly one well-formed line naming `name`; absent otherwise.
std::optional<Answer> parseHelperLine(std::string_view output, const std::string& name);

// The message for an answer, in the user's language, naming the disk `disk`.
std::string message(const Answer& answer, int action, const std::string& disk);

// The health source (/dev/sda, /dev/nvme0) of the disk named `disk` (sda, /dev/sda, nvme0n1)
// among `sources` (bsdName -> source); absent when no such disk has one.
std::optional<std::string> sourceOf(const std::string& disk,
                                    const std::map<std::string, std::string>& sources);

// What became of a request to start or stop a disk's test.
struct Sent {
    enum class Kind {
        answered,    // the disk answered: `answer` says how
        noDisk,      // no disk of that name with a health source
        notAllowed,  // the helper could not run, or the run was not allowed (or was cancelled)
    };
    Kind kind = Kind::noDisk;
    Answer answer;
};

// Starts (QW_SELF_TEST_SHORT, _EXTENDED) or stops the test of the disk named `disk`: directly as
// root, else through pkexec and the self-test helper, which may ask for a password. Blocks until
// the disk or the helper has answered.
Sent send(const std::string& disk, int action);

// The whole mode: the exit status (0 started or stopped, 2 refused with the message on standard
// error, 1 for no usable command line: argv must be exactly the program, the flag, an action and
// a disk).
int run(int argc, const char* const* argv);

}  // namespace quenwick::platform::SelfTestMode
