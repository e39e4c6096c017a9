#include "watch/notice_relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "watch_fixture.h"

namespace quenwick::Watch {
namespace {

using quenwick::testing::RecordingNotifier;

// Both ends of a relay, as the watcher and its check's process hold them.
struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void close(int i) {
        ::close(fd[i]);
        fd[i] = -1;
    }
    int fd[2] = {-1, -1};
    int& watcher = fd[0];
    int& check = fd[1];
};

const Notice kNotice{"Samsung SSD 980 is at risk", "Spare below its threshold.\n二行目 — ok", true,
                     4294967295u};

TEST(NoticeRelay, EncodedNoticesComeBackWholeAndAnythingElseIsRefused) {
    EXPECT_EQ(decodeNotice(encodeNotice(kNotice)), kNotice);
    const Notice empty{"", "", false, 0};
    EXPECT_EQ(decodeNotice(encodeNotice(empty)), empty);
    using namespace std::string_literals;
    for (const std::string& bad :
         {""s, "0"s, "0\0"s, "2a\0b\07\0"s, "1a\0b\07"s, "0a\0b\0c\07\0"s, "0ab\07\0"s,
          "0a\0b\0\0"s, "0a\0b\0-1\0"s, "0a\0b\04294967296\0"s, "0a\0b\0"s})
        EXPECT_FALSE(decodeNotice(bad).has_value()) << ::testing::PrintToString(bad);
}

TEST(NoticeRelay, TheCheckLearnsWhetherTheWatcherSentItsNotice) {
    SocketPair pair;
    RecordingNotifier service;
    RelayNotifier relay(pair.check);

    // The service's id comes back, for the next notice about the disk to replace.
    service.nextId = 4000000000u;
    auto sent = std::async(std::launch::async, [&] { return relay.notify(kNotice); });
    ASSERT_TRUE(serveOneNotice(pair.watcher, &service, [] { return "unused"; }));
    EXPECT_EQ(sent.get(), 4000000000u);
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(service.sent[0], kNotice);

    // Refused by the service: the check hears why, to put it in the journal.
    service.accept = false;
    sent = std::async(std::launch::async, [&] { return relay.notify(kNotice); });
    ASSERT_TRUE(serveOneNotice(pair.watcher, &service, [] { return "no such service"; }));
    EXPECT_FALSE(sent.get());
    EXPECT_EQ(relay.lastError(), "no such service");

    // A watcher without a session bus sends nothing and has nothing more to say.
    sent = std::async(std::launch::async, [&] { return relay.notify(kNotice); });
    ASSERT_TRUE(serveOneNotice(pair.watcher, nullptr, [] { return "unused"; }));
    EXPECT_FALSE(sent.get());
    EXPECT_EQ(relay.lastError(), "");
    EXPECT_EQ(service.sent.size(), 2u);
}

TEST(NoticeRelay, EitherSideGoingAwayIsAnEndNotACrash) {
    {
        // The watcher ended during the check: not sent (and no SIGPIPE), told next time.
        SocketPair pair;
        pair.close(0);
        RelayNotifier relay(pair.check);
        EXPECT_FALSE(relay.notify(kNotice));
        EXPECT_FALSE(relay.lastError().empty());
    }
    {
        // The check ended: the watcher stops reading this relay.
        SocketPair pair;
        pair.close(1);
        RecordingNotifier service;
        EXPECT_FALSE(serveOneNotice(pair.watcher, &service));
        EXPECT_TRUE(service.sent.empty());
    }
    {
        // A packet that is not a notice is answered "not sent" and the relay stays open.
        SocketPair pair;
        ASSERT_EQ(::send(pair.check, "x", 1, 0), 1);
        RecordingNotifier service;
        EXPECT_TRUE(serveOneNotice(pair.watcher, &service));
        char answer[64];
        const ssize_t n = ::recv(pair.check, answer, sizeof answer, 0);
        ASSERT_GT(n, 0);
        EXPECT_EQ(answer[0], 'n');
        EXPECT_TRUE(service.sent.empty());
    }
}

}  // namespace
}  // namespace quenwick::Watch
