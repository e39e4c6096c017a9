#include "app/self_test_controller.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/disk_store.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

using std::chrono::milliseconds;
using Sent = platform::SelfTestMode::Sent;

constexpr std::chrono::seconds kLookEvery{SelfTests::pollSeconds};

int actionOf(SelfTestRunKind kind) {
    return kind == SelfTestRunKind::extendedTest ? QW_SELF_TEST_EXTENDED : QW_SELF_TEST_SHORT;
}

std::string messageFor(const Sent& sent, int action, const std::string& title) {
    const bool stopping = action == QW_SELF_TEST_STOP;
    switch (sent.kind) {
        case Sent::Kind::notAllowed:
            return L10n::text(stopping ? "selfTest.message.stopNotAllowed"
                                       : "selfTest.message.notAllowed");
        case Sent::Kind::noDisk:
            return L10n::text("selfTest.cli.noDisk", {title});
        case Sent::Kind::answered:
            break;
    }
    // The window says nothing when a test starts (the card shows it running) and has its own
    // words for a busy disk, which the card offers to stop; the rest read as on the command line.
    if (sent.answer.code == QW_SELF_TEST_OK && !stopping) return std::string();
    if (sent.answer.code == QW_SELF_TEST_BUSY) return L10n::text("selfTest.message.busy", {title});
    return platform::SelfTestMode::message(sent.answer, action, title);
}

bool isReading(const DiskInfo& disk) {
    return disk.outcome.isRead() || disk.outcome.isAtaRead();
}

}  // namespace

std::optional<std::uint32_t> SelfTestController::Progress::minutesLeft() const {
    if (!totalMinutes) return std::nullopt;
    return SelfTests::minutesLeft(*totalMinutes, percentDone);
}

SelfTestController::SelfTestController(DiskStore& store, QObject* parent)
    : QObject(parent),
      store_(store),
      transport_(makeSystemSelfTestTransport()),
      clock_([] { return std::chrono::steady_clock::now(); }),
      scheduler_([this](milliseconds delay, std::function<void()> task) {
          QTimer::singleShot(delay, this, std::move(task));
      }) {
    connect(&store_, &DiskStore::disksChanged, this, [this] { follow({}, true); });
    connect(&store_, &DiskStore::disksUpdated, this, [this](const QStringList& names) {
        std::vector<std::string> updated;
        for (const QString& name : names) updated.push_back(name.toStdString());
        follow(updated, false);
    });
    follow({}, true);
}

SelfTestController::~SelfTestController() = default;

std::optional<SelfTestController::Progress> SelfTestController::progress(
    const std::string& disk) const {
    const auto it = tracks_.find(disk);
    if (it == tracks_.end()) return std::nullopt;
    return it->second.progress;
}

SelfTestController::Request SelfTestController::request(const std::string& disk) const {
    const auto it = requests_.find(disk);
    return it == requests_.end() ? Request::none : it->second;
}

std::string SelfTestController::message(const std::string& disk) const {
    const auto it = messages_.find(disk);
    return it == messages_.end() ? std::string() : it->second;
}

SelfTestFacts SelfTestController::factsOf(const std::string& disk) const {
    for (const DiskInfo& d : store_.disks())
        if (d.bsdName == disk) return SelfTests::facts(d);
    return {};
}

std::string SelfTestController::diskTitle(const std::string& disk) const {
    for (const DiskInfo& d : store_.disks())
        if (d.bsdName == disk) return Presentation::title(d);
    return disk;
}

void SelfTestController::follow(const std::vector<std::string>& updated, bool all) {
    const auto isUpdated = [&](const std::string& name) {
        return all || std::find(updated.begin(), updated.end(), name) != updated.end();
    };
    // The store has looked at these disks again: their entries tell the truth once more.
    if (all) awaitingResult_.clear();
    for (const std::string& name : updated) awaitingResult_.erase(name);

    std::set<std::string> listed;
    for (const DiskInfo& disk : store_.disks()) {
        const std::string& name = disk.bsdName;
        listed.insert(name);
        if (awaitingResult_.contains(name)) continue;
        const SelfTestFacts facts = SelfTests::facts(disk);
        const auto it = tracks_.find(name);
        if (facts.running) {
            if (it == tracks_.end()) {
                Track track;
                track.progress = {facts.running->kind, facts.running->percentDone,
                                  facts.minutes(facts.running->kind)};
                track.lastLook = clock_();
                tracks_.emplace(name, track);
                scheduleLook(name);
                emit changed(QString::fromStdString(name));
            } else if (isUpdated(name)) {
                Progress& p = it->second.progress;
                p.percentDone = facts.running->percentDone;
                if (facts.running->kind != SelfTestRunKind::unknown) p.kind = facts.running->kind;
                if (!p.totalMinutes) p.totalMinutes = facts.minutes(p.kind);
                emit progressed(QString::fromStdString(name));
            }
        } else if (it != tracks_.end() && isUpdated(name) && request(name) != Request::starting) {
            // Read again and no longer running: it ended, and this reading holds the result.
            tracks_.erase(it);
            emit changed(QString::fromStdString(name));
        }
    }
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        const QString name = QString::fromStdString(it->first);
        it = tracks_.erase(it);
        emit changed(name);
    }
}

void SelfTestController::start(const std::string& disk, SelfTestRunKind kind) {
    if (request(disk) != Request::none || tracks_.contains(disk) || !transport_) return;
    requests_[disk] = Request::starting;
    messages_.erase(disk);
    emit changed(QString::fromStdString(disk));
    QPointer<SelfTestController> self(this);
    const int action = actionOf(kind);
    transport_->send(disk, action, [self, disk, action](const Sent& sent) {
        if (self) self->answered(disk, action, sent);
    });
}

void SelfTestController::stop(const std::string& disk) {
    if (request(disk) != Request::none || !tracks_.contains(disk) || !transport_) return;
    requests_[disk] = Request::stopping;
    messages_.erase(disk);
    emit changed(QString::fromStdString(disk));
    QPointer<SelfTestController> self(this);
    transport_->send(disk, QW_SELF_TEST_STOP, [self, disk](const Sent& sent) {
        if (self) self->answered(disk, QW_SELF_TEST_STOP, sent);
    });
}

void SelfTestController::answered(const std::string& disk, int action, const Sent& sent) {
    requests_.erase(disk);
    const std::string text = messageFor(sent, action, diskTitle(disk));
    if (text.empty())
        messages_.erase(disk);
    else
        messages_[disk] = text;
    const bool accepted = sent.kind == Sent::Kind::answered && sent.answer.code == QW_SELF_TEST_OK;
    // The test ended on its own before the stop arrived: its result is in the disk's log.
    const bool endedAlready =
        sent.kind == Sent::Kind::answered && sent.answer.code == QW_SELF_TEST_IDLE;
    if ((accepted || endedAlready) && action == QW_SELF_TEST_STOP) {
        tracks_.erase(disk);
        awaitingResult_.insert(disk);
        // The disk logs the stopped test; the store reads it, and the card offers tests again.
        store_.rescanDisks({disk});
    } else if (accepted) {
        const SelfTestRunKind kind = action == QW_SELF_TEST_EXTENDED ? SelfTestRunKind::extendedTest
                                                                     : SelfTestRunKind::shortTest;
        // The answer carries the disk's estimate as it gave it when asked; for NVMe the only
        // source of the extended test's (Identify's EDSTT), which the scan does not read.
        const std::uint32_t given = kind == SelfTestRunKind::extendedTest
                                        ? sent.answer.info.extended_minutes
                                        : sent.answer.info.short_minutes;
        Track track;
        track.progress = {
            kind, 0,
            given != 0 ? std::optional<std::uint32_t>(given) : factsOf(disk).minutes(kind)};
        track.lastLook = clock_();
        tracks_[disk] = track;
        awaitingResult_.erase(disk);
        scheduleLook(disk);
    } else if (sent.kind == Sent::Kind::answered && sent.answer.code == QW_SELF_TEST_BUSY) {
        // A test runs that this window did not know of: the store's look shows it.
        store_.rescanDisks({disk});
    }
    emit changed(QString::fromStdString(disk));
}

void SelfTestController::scheduleLook(const std::string& disk) {
    const auto it = tracks_.find(disk);
    if (it == tracks_.end() || it->second.lookScheduled || it->second.lookUnderway) return;
    it->second.lookScheduled = true;
    const auto due = it->second.lastLook + kLookEvery;
    const auto delay = std::max(milliseconds(0), std::chrono::ceil<milliseconds>(due - clock_()));
    QPointer<SelfTestController> self(this);
    scheduler_(delay, [self, disk] {
        if (self) self->look(disk);
    });
}

void SelfTestController::look(const std::string& disk) {
    const auto it = tracks_.find(disk);
    if (it == tracks_.end()) return;
    Track& track = it->second;
    track.lookScheduled = false;
    // A timer that fired early never brings a look closer than the disk's due time.
    if (clock_() < track.lastLook + kLookEvery) {
        scheduleLook(disk);
        return;
    }
    track.lookUnderway = true;
    track.lastLook = clock_();
    QPointer<SelfTestController> self(this);
    transport_->poll(disk, [self, disk](const std::optional<DiskInfo>& read) {
        if (self) self->looked(disk, read);
    });
}

void SelfTestController::looked(const std::string& disk, const std::optional<DiskInfo>& read) {
    const auto it = tracks_.find(disk);
    if (it == tracks_.end()) return;
    it->second.lookUnderway = false;
    if (!read) {
        // The disk went; its card goes with the store's next look.
        tracks_.erase(it);
        emit changed(QString::fromStdString(disk));
        return;
    }
    if (!isReading(*read)) {
        // The read was refused or failed (a cancelled password prompt, a session without the
        // read action): asking again every few seconds would prompt again each time. The bar
        // keeps the last progress; Check Again reads the disk when the person wants.
        return;
    }
    const SelfTestFacts facts = SelfTests::facts(*read);
    if (facts.running) {
        Progress& p = it->second.progress;
        p.percentDone = facts.running->percentDone;
        if (facts.running->kind != SelfTestRunKind::unknown) p.kind = facts.running->kind;
        if (!p.totalMinutes) p.totalMinutes = facts.minutes(p.kind);
        emit progressed(QString::fromStdString(disk));
        scheduleLook(disk);
        return;
    }
    // The test ended: the store reads the disk once, which judges and records the result.
    tracks_.erase(it);
    awaitingResult_.insert(disk);
    emit changed(QString::fromStdString(disk));
    store_.rescanDisks({disk});
}

}  // namespace quenwick
