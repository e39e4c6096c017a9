// The update query against a real HTTPS server on 127.0.0.1 whose certificate comes from a CA
// made for the test run.
#include "net/update_checker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawn, so children get this process's current environment, including the proxy
// variables removed during suite set-up.
extern char** environ;

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using UpdateCheck::FetchOutcome;
using Clock = std::chrono::steady_clock;

// A readable form of an outcome for failure messages; the "?" covers a value outside the three
// kinds.
std::string describe(const FetchOutcome& o) {
    switch (o.kind()) {
        case FetchOutcome::Kind::version:
            return "version(" + o.versionText() + ")";
        case FetchOutcome::Kind::unreachable:
            return "unreachable";
        case FetchOutcome::Kind::noAnswer:
            return "noAnswer";
    }
    return "?";
}

// Walks PATH like a shell, or "/usr/bin:/bin" when PATH is unset, skipping empty entries and
// returning the first executable match; spawn() needs this full path because posix_spawn does no
// search.
std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Starts a program with standard output on `stdoutFd` (or /dev/null) and standard error in
// `errorLog`; returns its process id or -1.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, const fs::path& errorLog) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else {
        // Without a pipe, output is discarded so that it cannot mix with the test's own output.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // O_APPEND lets every openssl run add to the same log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// True only for a normal exit with status 0; a failed spawn, a waitpid failure or death by a
// signal all count as failure.
bool run(const std::vector<std::string>& args, const fs::path& errorLog) {
    const pid_t pid = spawn(args, -1, errorLog);
    if (pid < 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A TCP socket on 127.0.0.1 with a port of the system's choosing; listening or only bound.
class LocalSocket {
  public:
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; on any
    // failure port_ stays 0, which tests assert against. SOCK_CLOEXEC keeps the socket out of
    // spawned children.
    explicit LocalSocket(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && listen(fd_, 8) != 0) ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LocalSocket() {
        if (fd_ >= 0) close(fd_);
    }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The state is shared suite-wide in static members. SetUpTestSuite runs once: it finds python3 and
// openssl, makes a temporary directory, creates certificates and starts the server script. Each
// test writes a case name to the "case" file in that directory before querying, then reads the
// recorded request back from request.json in the same directory. Missing tools set skipReason_, so
// tests are skipped; a broken set-up sets setupFailure_, so every test fails in SetUp.
class UpdateCheckerServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skipReason_.clear();
        const auto python = findProgram("python3");
        const auto openssl = findProgram("openssl");
        if (!python || !openssl) {
            skipReason_ = "python3 and the openssl command are needed for the HTTPS test server";
            return;
        }
        // The loopback server must be reached directly, whatever proxy the environment names.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        std::string pattern = (fs::temp_directory_path() / "quenwick-update-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            skipReason_ = "cannot make a temporary directory";
            return;
        }
        dir_ = pattern;
        // Failing openssl is a set-up failure, not a skip, because the tools were present.
        if (!makeCertificates(*openssl)) {
            setupFailure_ = "openssl could not make the test certificates; see " +
                            (dir_ / "openssl.log").string();
            return;
        }
        startServer(*python);
    }

    static void TearDownTestSuite() {
        if (serverPid_ > 0) {
            // SIGTERM, then waitpid to reap the server so that it leaves no zombie.
            kill(serverPid_, SIGTERM);
            waitpid(serverPid_, nullptr, 0);
            serverPid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code ec;
            // The error_code overload keeps teardown from throwing.
            fs::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_TRUE(setupFailure_.empty()) << setupFailure_;
    }

    static bool makeCertificates(const fs::path& openssl) {
        const fs::path log = dir_ / "openssl.log";
        const auto file = [](const char* name) { return (dir_ / name).string(); };
        for (const auto& [name, altName] : {std::pair{"server.ext", "IP:127.0.0.1,DNS:localhost"},
                                            std::pair{"wrong.ext", "DNS:other.invalid"}}) {
            std::ofstream ext(dir_ / name);
            ext << "subjectAltName=" << altName << "\n"
                << "basicConstraints=critical,CA:FALSE\n"
                   "keyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=serverAuth\n";
        }
        // prime256v1 EC keys; -nodes leaves the keys unencrypted so that no passphrase is asked
        // for.
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
        const auto req = [&](std::vector<std::string> tail) {
            std::vector<std::string> args = {openssl.string(), "req"};
            args.insert(args.end(), ec.begin(), ec.end());
            args.insert(args.end(), tail.begin(), tail.end());
            return run(args, log);
        };
        // With -x509, req writes a self-signed certificate directly; without it, req writes a
        // request that a later x509 -req step signs with the test CA.
        return req({"-x509", "-days", "2", "-subj", "/CN=Quenwick Test CA", "-keyout",
                    file("ca.key"), "-out", file("ca.pem")}) &&
               req({"-x509", "-days", "2", "-subj", "/CN=Unrelated Test CA", "-keyout",
                    file("other.key"), "-out", file("other.pem")}) &&
               req({"-subj", "/CN=127.0.0.1", "-keyout", file("server.key"), "-out",
                    file("server.csr")}) &&
               run({openssl.string(), "x509", "-req", "-days", "2", "-in", file("server.csr"),
                    "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-out",
                    file("server.pem"), "-extfile", file("server.ext")},
                   log) &&
               // The same CA's certificate for a name the client never asks for.
               req({"-subj", "/CN=other.invalid", "-keyout", file("wrong.key"), "-out",
                    file("wrong.csr")}) &&
               run({openssl.string(), "x509", "-req", "-days", "2", "-in", file("wrong.csr"), "-CA",
                    file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-out",
                    file("wrong.pem"), "-extfile", file("wrong.ext")},
                   log);
    }

    static void startServer(const fs::path& python) {
        const fs::path script = fs::path(QUENWICK_FIXTURES) / "update_server.py";
        int fds[2];
        // O_CLOEXEC on both ends keeps them out of the child, except the write end that spawn
        // duplicates onto its stdout.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            setupFailure_ = "pipe failed";
            return;
        }
        // python3 -I runs isolated from PYTHON* environment variables and the user's
        // site-packages.
        serverPid_ = spawn(
            {python.string(), "-I", script.string(), "--cert", (dir_ / "server.pem").string(),
             "--key", (dir_ / "server.key").string(), "--other-cert", (dir_ / "wrong.pem").string(),
             "--other-key", (dir_ / "wrong.key").string(), "--dir", dir_.string()},
            fds[1], dir_ / "server.log");
        // Closing the parent's write end lets read() return 0 if the server exits before printing,
        // instead of waiting out the deadline.
        close(fds[1]);
        // The server prints its port once it listens.
        std::string line;
        // Generous: on a machine busy with builds Python alone may take seconds to start.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (serverPid_ > 0 && line.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // The 200 ms poll lets the loop recheck the deadline even while no output arrives.
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        // atoi reads the leading digits, for example "40123\n" gives 40123; an empty or
        // non-numeric line gives 0 and counts as a failed start.
        const int port = std::atoi(line.c_str());
        if (serverPid_ <= 0 || port <= 0 || port > 65535) {
            setupFailure_ = "the test server did not start; see " + (dir_ / "server.log").string();
            return;
        }
        port_ = static_cast<std::uint16_t>(port);
    }

    static void selectCase(const std::string& name) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the query is sent.
        std::ofstream(dir_ / "case") << name << "\n";
    }

    // A null ca gives an empty CA path; the host defaults to the loopback address, whose IP is in
    // the server certificate.
    static UpdateChecker checker(const std::string& name, double timeout = 5,
                                 const char* ca = "ca.pem", const std::string& host = "127.0.0.1") {
        selectCase(name);
        return UpdateChecker(host, timeout, {port_, ca ? (dir_ / ca).string() : ""});
    }

    static nlohmann::json lastRequest() {
        std::ifstream in(dir_ / "request.json");
        // With exceptions off, a missing or broken file gives a discarded value instead of a
        // throw; the header test checks is_object before using it.
        return nlohmann::json::parse(in, nullptr, false);
    }

    static double secondsSince(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    static inline std::string skipReason_;
    static inline std::string setupFailure_;
    static inline fs::path dir_;
    static inline pid_t serverPid_ = -1;
    static inline std::uint16_t port_ = 0;
};

TEST_F(UpdateCheckerServer, AnswersOfAReachableServer) {
    struct Case {
        const char* name;
        FetchOutcome outcome;
    };
    // version is for a usable answer, noAnswer for a reply that cannot be used, and unreachable
    // for a failed connection or transfer.
    const std::vector<Case> cases = {
        {"ok", FetchOutcome::version("1.2.3")},
        {"mixedCase", FetchOutcome::version("1.2.3")},
        {"exactCap", FetchOutcome::version("1.2.3")},
        {"redirect301", FetchOutcome::noAnswer()},
        {"redirect302", FetchOutcome::noAnswer()},
        {"serverError", FetchOutcome::noAnswer()},
        {"textPlain", FetchOutcome::noAnswer()},
        {"noContentType", FetchOutcome::noAnswer()},
        {"overCap", FetchOutcome::noAnswer()},
        {"overCapNoLength", FetchOutcome::noAnswer()},
        {"versionNumber", FetchOutcome::noAnswer()},
        {"fivePieces", FetchOutcome::noAnswer()},
        {"suffix", FetchOutcome::noAnswer()},
        {"array", FetchOutcome::noAnswer()},
        {"truncated", FetchOutcome::unreachable()},  // reading the body failed
        // The endpoint answered, but not in HTTP anyone could use.
        {"http09", FetchOutcome::noAnswer()},
        {"badStatus", FetchOutcome::noAnswer()},
        {"endlessHeaders", FetchOutcome::noAnswer()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        const FetchOutcome outcome = checker(c.name).fetchLatestVersion();
        EXPECT_EQ(outcome, c.outcome) << describe(outcome);
        // Two seconds against a five-second timeout: none of these cases may end by waiting out
        // the timeout.
        EXPECT_LT(secondsSince(start), 2.0);
        // Every answer came from the fixed path: redirects were not followed.
        EXPECT_EQ(lastRequest().value("path", ""), "/latest.json");
    }
}

TEST_F(UpdateCheckerServer, SendsItsThreeHeadersInOrderAndNothingPersonal) {
    // Asserting success first means request.json comes from this query and not from an earlier
    // test.
    ASSERT_EQ(checker("ok").fetchLatestVersion(), FetchOutcome::version("1.2.3"));
    const nlohmann::json request = lastRequest();
    ASSERT_TRUE(request.is_object());
    std::vector<std::pair<std::string, std::string>> headers;
    // Headers arrive as [name, value] pairs in the order they were sent, so indices give the
    // order; names are compared case-sensitively.
    for (const auto& h : request["headers"]) headers.emplace_back(h[0], h[1]);
    const auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (headers[i].first == name) return static_cast<int>(i);
        }
        return -1;
    };
    const auto value = [&](const std::string& name) {
        const int i = position(name);
        return i < 0 ? std::string("(missing)") : headers[static_cast<std::size_t>(i)].second;
    };
    EXPECT_EQ(value("Accept"), "application/json");
    EXPECT_EQ(value("User-Agent"), "Quenwick");
    EXPECT_EQ(value("Accept-Language"), "*");
    EXPECT_LT(position("Accept"), position("User-Agent"));
    // A missing header has position -1 and would pass these order checks, so the value checks
    // above are what catch it.
    EXPECT_LT(position("User-Agent"), position("Accept-Language"));
    for (const char* absent : {"Cookie", "Accept-Encoding", "Authorization", "Referer"}) {
        EXPECT_EQ(position(absent), -1) << absent;
    }
}

TEST_F(UpdateCheckerServer, LocalhostMatchesTheCertificateName) {
    EXPECT_EQ(checker("ok", 5, "ca.pem", "localhost").fetchLatestVersion(),
              FetchOutcome::version("1.2.3"));
}

TEST_F(UpdateCheckerServer, EndlessBodyStopsAtTheCapPromptly) {
    const auto start = Clock::now();
    // The size cap, not the five-second timeout, must end an endless body.
    EXPECT_EQ(checker("endless").fetchLatestVersion(), FetchOutcome::noAnswer());
    EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(UpdateCheckerServer, ErrorStatusWithAStalledBodyIsNoAnswerAtOnce) {
    const auto start = Clock::now();
    // Timeout 3 s but a limit of 1.5 s: an error status has to be decided without waiting for the
    // stalled body.
    EXPECT_EQ(checker("stalledError", 3).fetchLatestVersion(), FetchOutcome::noAnswer());
    EXPECT_LT(secondsSince(start), 1.5);
}

TEST_F(UpdateCheckerServer, ServerThatNeverAnswersIsUnreachableAfterTheTimeout) {
    const auto start = Clock::now();
    // The bounds allow scheduling slack, yet show that the full one-second timeout passed and that
    // little more time was spent.
    EXPECT_EQ(checker("hang", 1).fetchLatestVersion(), FetchOutcome::unreachable());
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, 1.8);
}

TEST_F(UpdateCheckerServer, StallInTheBodyIsUnreachableAfterTheTimeout) {
    const auto start = Clock::now();
    EXPECT_EQ(checker("stallAfterHeaders", 1).fetchLatestVersion(), FetchOutcome::unreachable());
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, 1.8);
}

TEST_F(UpdateCheckerServer, TrickleIsCutByTheOverallLimit) {
    // A byte every 0.3 s never stalls for a whole second, so only twice the time-out ends it.
    const auto start = Clock::now();
    EXPECT_EQ(checker("trickle", 1).fetchLatestVersion(), FetchOutcome::unreachable());
    const double elapsed = secondsSince(start);
    // The window sits around twice the one-second timeout.
    EXPECT_GE(elapsed, 1.9);
    EXPECT_LT(elapsed, 3.0);
}

TEST_F(UpdateCheckerServer, CertificateFromAnotherCAIsUnreachable) {
    // The server's chain leads to the test CA, not to this unrelated one, so verification fails.
    EXPECT_EQ(checker("ok", 5, "other.pem").fetchLatestVersion(), FetchOutcome::unreachable());
}

TEST_F(UpdateCheckerServer, CertificateForAnotherNameIsUnreachable) {
    // Signed by the trusted test CA, valid in every other way: only the host-name check refuses
    // it, and a client without that check would read the version.
    EXPECT_EQ(checker("wrongName").fetchLatestVersion(), FetchOutcome::unreachable());
}

TEST_F(UpdateCheckerServer, SystemTrustDoesNotKnowTheTestCA) {
    // Without the test seam's CA the product's own trust store applies and refuses the server.
    EXPECT_EQ(checker("ok", 5, nullptr).fetchLatestVersion(), FetchOutcome::unreachable());
}

TEST_F(UpdateCheckerServer, NothingListeningIsUnreachable) {
    // Nothing listens, so the connection is refused at once; the bound is under one second, well
    // short of the timeout.
    const LocalSocket bound(false);  // holds the port so that nobody else listens on it
    ASSERT_NE(bound.port(), 0);
    const auto start = Clock::now();
    const UpdateChecker c("127.0.0.1", 5, {bound.port(), (dir_ / "ca.pem").string()});
    EXPECT_EQ(c.fetchLatestVersion(), FetchOutcome::unreachable());
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST_F(UpdateCheckerServer, SilentListenerIsUnreachableAfterTheTimeout) {
    // Connections are queued but nobody ever speaks TLS.
    const LocalSocket silent(true);
    ASSERT_NE(silent.port(), 0);
    const auto start = Clock::now();
    // Timeout 1 s, so the hung TLS handshake must end within the same window as the other timeout
    // tests.
    const UpdateChecker c("127.0.0.1", 1, {silent.port(), (dir_ / "ca.pem").string()});
    EXPECT_EQ(c.fetchLatestVersion(), FetchOutcome::unreachable());
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, 1.8);
}

TEST(UpdateChecker, HostMustBeAPlainName) {
    struct Case {
        std::string host;
        bool plain;
    };
    // Accepted hosts are dot-separated labels of ASCII letters, digits and hyphens. Refused are an
    // empty host, empty labels, a leading or trailing dot, a port, user info, a path, query or
    // fragment, a scheme, whitespace, brackets, non-ASCII characters and a name of 254 characters.
    const std::vector<Case> cases = {
        {"updates.example.org", true},
        {"127.0.0.1", true},
        {"localhost", true},
        {"a-b.c0", true},
        {"", false},
        {"127.0.0.1:443", false},
        {"user@example.org", false},
        {"example.org/path", false},
        {"example.org?q", false},
        {"example.org#f", false},
        {"https://example.org", false},
        {"exa mple.org", false},
        {"example.org\n", false},
        {"[::1]", false},
        {".example.org", false},
        {"example.org.", false},
        {"example..org", false},
        {".", false},
        {"bücher.example", false},
        {std::string(254, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(UpdateChecker::isPlainHostName(c.host), c.plain);
    }
}

TEST(UpdateChecker, UnusableHostIsNoAnswerWithoutAnyQuery) {
    for (const char* host : {"", "127.0.0.1:1", "user@127.0.0.1", "127.0.0.1/x", "[::1]"}) {
        SCOPED_TRACE(host);
        const auto start = Clock::now();
        // Each host is refused before any query; the half-second bound shows that no connection
        // was attempted.
        EXPECT_EQ(UpdateChecker(host, 5).fetchLatestVersion(), FetchOutcome::noAnswer());
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
    }
}

TEST(UpdateChecker, KeepsItsHostAndTimeout) {
    const UpdateChecker c("updates.example.org", 15);
    EXPECT_EQ(c.host(), "updates.example.org");
    EXPECT_EQ(c.timeout(), 15);
}

}  // namespace
}  // namespace quenwick
