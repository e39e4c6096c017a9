#include "watch/notice_relay.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "watch_fixture.h"

extern char** environ;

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
                     4294967295u, "PCI-Express|Samsung SSD 980|1000204886016"};

// What a program started now finds open: the `ls -l /proc/self/fd` of a child.
std::string descriptorsOfAChild() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "(no pipe)";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"/bin/ls", "-l", "/proc/self/fd", nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string listing;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        listing.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned == 0) ::waitpid(pid, nullptr, 0);
    return listing;
}

// The check's process hands the relay to nothing it starts: pkexec, and the helper it runs as
// root, must not get a way to send notices in the user's name.
TEST(NoticeRelay, TheCheckKeepsItsRelayFromEveryProgramItStarts) {
    int fd[2];
    // As the watcher's spawn leaves it in the check's process: inherited, not close-on-exec.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd[1], &st), 0);
    const std::string socket = "socket:[" + std::to_string(st.st_ino) + "]";
    ASSERT_NE(descriptorsOfAChild().find(socket), std::string::npos)
        << "a plain inherited socket reaches the child; the test would show nothing";

    EXPECT_TRUE(adoptRelay(fd[1]));
    const std::string listing = descriptorsOfAChild();
    EXPECT_EQ(listing.find(socket), std::string::npos) << listing;

    // Anything that is not a socket is no relay: started by hand, the check notifies nobody.
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(adoptRelay(file));
    ::close(file);
    EXPECT_FALSE(adoptRelay(-1));
    for (int f : fd) ::close(f);
}

TEST(NoticeRelay, EncodedNoticesComeBackWholeAndAnythingElseIsRefused) {
    EXPECT_EQ(decodeNotice(encodeNotice(kNotice)), kNotice);
    const Notice empty{"", "", false, 0};
    EXPECT_EQ(decodeNotice(encodeNotice(empty)), empty);
    using namespace std::string_literals;
    for (const std::string& bad :
         {""s, "0"s, "0\0"s, "2a\0b\07\0k\0"s, "1a\0b\07\0k"s, "0a\0b\0c\07\0"s, "0ab\07\0k\0"s,
          "0a\0b\0\0k\0"s, "0a\0b\0-1\0k\0"s, "0a\0b\04294967296\0k\0"s, "0a\0b\0"s,
          // Without the disk's key (as an older check sent them), or with a field too many.
          "0a\0b\07\0"s, "0a\0b\07\0k\0x\0"s})
        EXPECT_FALSE(decodeNotice(bad).has_value()) << ::testing::PrintToString(bad);
}

TEST(NoticeRelay, TheCheckLearnsWhetherTheWatcherSentItsNotice) {
    SocketPair pair;
    RecordingNotifier service;
    RelayNotifier relay(pair.check);

    // The service's id comes back, for the next notice about the disk to replace.
    // The service that gave it comes too, for a watcher started later to know the id as ours.
    service.nextId = 4000000000u;
    service.service = "5f0c1e7d9a2b/:1.42";
    auto sent = std::async(std::launch::async, [&] { return relay.notify(kNotice); });
    ASSERT_TRUE(serveOneNotice(pair.watcher, &service, [] { return "unused"; }));
    EXPECT_EQ(sent.get(), 4000000000u);
    EXPECT_EQ(relay.lastService(), "5f0c1e7d9a2b/:1.42");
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
