// Runs the watcher's checks in processes of their own (see notice_relay.h for why), one at a
// time and each for a limited time: an open() on a dying USB disk can block for minutes, exactly
// when the watcher matters, and a check stuck in it must not hold up every later one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenwick::Watch {

class CheckRunner {
  public:
    // `argv`: the check's program and its arguments; the check finds its end of the relay on
    // descriptor 3. `serve` answers one notice from the watcher's end (false at the end of the
    // stream); `say` puts a failure into words for standard error. Runs on the thread default
    // main context.
    CheckRunner(std::vector<std::string> argv, std::chrono::milliseconds limit,
                std::function<bool(int fd)> serve, std::function<void(const std::string&)> say);
    // A check still running finishes on its own; what it could not tell is told next time.
    ~CheckRunner();
    CheckRunner(const CheckRunner&) = delete;
    CheckRunner& operator=(const CheckRunner&) = delete;

    enum class Start { started, busy, failed };
    // Starts a check unless one runs. `failed`: no process could be started, `why` says why.
    Start start(std::string* why = nullptr);
    // A check runs now. One that passed its limit was killed and no longer counts, even while
    // the kernel has not let it go (a process blocked in a device's I/O ends only when that does).
    bool running() const { return current_ != nullptr; }

  private:
    struct Child;
    struct Handlers;  // the main loop's callbacks
    void closeRelay(Child& child);
    void forget(Child& child);

    std::vector<std::string> argv_;
    std::chrono::milliseconds limit_;
    std::function<bool(int)> serve_;
    std::function<void(const std::string&)> say_;
    std::unique_ptr<Child> current_;
    std::vector<std::unique_ptr<Child>> stopped_;  // killed for their time, not yet reaped
};

}  // namespace quenwick::Watch
