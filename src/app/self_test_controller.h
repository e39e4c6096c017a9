// The window's side of disks' self-tests: starts and stops them through the transport, follows
// a running test (started here or found by a scan) with a look at its progress at most every
// SelfTests::pollSeconds, and when the disk says the test has ended has the store look at that
// disk once, so that the result is read, judged and recorded like any reading. Progress looks are
// never recorded and never replace the store's disks: the card's controls change in place.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/self_test_transport.h"
#include "core/health/self_test_facts.h"

namespace quenwick {

class DiskStore;

class SelfTestController : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Runs `task` on the main thread after `delay`.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;

    // A test being followed.
    struct Progress {
        SelfTestRunKind kind = SelfTestRunKind::unknown;
        std::uint8_t percentDone = 0;
        // The disk's estimate for the whole test; absent when it gave none.
        std::optional<std::uint32_t> totalMinutes;
        std::optional<std::uint32_t> minutesLeft() const;
    };
    enum class Request { none, starting, stopping };

    explicit SelfTestController(DiskStore& store, QObject* parent = nullptr);
    ~SelfTestController() override;

    std::optional<Progress> progress(const std::string& disk) const;
    Request request(const std::string& disk) const;
    // What the disk or the system answered to the last start or stop; empty when nothing to say.
    std::string message(const std::string& disk) const;

    // Sends the start; refused at once while a request for the disk is under way or a test runs.
    void start(const std::string& disk, SelfTestRunKind kind);
    void stop(const std::string& disk);

    // Seams for tests.
    void setTransport(std::unique_ptr<SelfTestTransport> transport) {
        transport_ = std::move(transport);
    }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

  signals:
    // The disk's controls change: a test started, stopped or ended, a request began or was
    // answered.
    void changed(const QString& disk);
    // Only how far the running test has come changed.
    void progressed(const QString& disk);

  private:
    struct Track {
        Progress progress;
        // The start or the last look: the next look is at least pollSeconds later.
        std::chrono::steady_clock::time_point lastLook;
        bool lookScheduled = false;
        bool lookUnderway = false;
    };

    void follow(const std::vector<std::string>& updated, bool all);
    void scheduleLook(const std::string& disk);
    void look(const std::string& disk);
    void looked(const std::string& disk, const std::optional<DiskInfo>& read);
    void answered(const std::string& disk, int action, const platform::SelfTestMode::Sent& sent);
    std::string diskTitle(const std::string& disk) const;
    SelfTestFacts factsOf(const std::string& disk) const;

    DiskStore& store_;
    std::unique_ptr<SelfTestTransport> transport_;
    Clock clock_;
    Scheduler scheduler_;
    std::map<std::string, Track> tracks_;
    std::map<std::string, Request> requests_;
    std::map<std::string, std::string> messages_;
    // Disks whose test ended by a look: the store's entry still shows it running until the
    // store has looked at the disk again.
    std::set<std::string> awaitingResult_;
};

}  // namespace quenwick
