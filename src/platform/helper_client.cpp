#include "platform/helper_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>
#include <set>
#include <thread>

#include "core/base/install_layout.h"
#include "core/health/read_health.h"
#include "probe/helper_protocol.h"

extern char** environ;

namespace quenwick::platform {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
// Thirty seconds of the client's limit are left for the authentication prompt at least.
static_assert(std::chrono::milliseconds(QW_HELPER_DEADLINE_MS) + std::chrono::seconds(30) <=
                  helperRunTimeout,
              "the helper must finish its reads before the client gives up on it");
// 32 lines of at most QW_HELPER_ATA_LINE_MAX bytes fit; more is not our helper talking.
constexpr std::size_t kMaxOutput = QW_HELPER_MAX_NAMES * QW_HELPER_ATA_LINE_MAX;

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Ends a run that overstayed: kills its process group, reaps it if it goes within a second,
// else leaves the reaping to a background thread (a process that pkexec has already turned
// into root cannot be killed by us; it ends by itself within its own command timeouts).
void killAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        ::usleep(10000);
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

std::optional<std::string> runCollectingOutput(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds timeout) {
    if (argv.empty()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours reaches pkexec and the helper it runs as root: whatever a caller left
    // open without close-on-exec (the watcher's notice socket in its check's process) stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a timeout kills its children too
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }

    const auto remainingMs = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT_MAX));
    };

    std::string output;
    bool complete = false;  // end of file seen within the limits
    for (;;) {
        const int left = remainingMs();
        if (left == 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            complete = true;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.size() > kMaxOutput) break;
    }
    ::close(fds[0]);
    // The helper prints each disk's line as soon as it has read it: what arrived before the
    // deadline is kept (the parser drops an unfinished last line), the slow disks stay as they
    // were. Too much output is not our helper talking, and nothing of it is kept.
    const bool tooMuch = output.size() > kMaxOutput;
    if (!complete) {
        killAndReap(pid);
        if (tooMuch || remainingMs() != 0) return std::nullopt;
        return output;
    }
    // The output is complete; the process should be exiting. Wait for it within the deadline.
    for (;;) {
        int wstatus = 0;
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) return output;
            return std::nullopt;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;
        if (remainingMs() == 0) {
            killAndReap(pid);
            return output;
        }
        ::usleep(5000);
    }
}

namespace {

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// A signed 32-bit decimal without '+', leading zeros or "-0".
std::optional<std::int32_t> parseStatus(std::string_view s) {
    std::string_view digits = s.starts_with('-') ? s.substr(1) : s;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    if (s == "-0") return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

template <typename PageArray>
std::optional<PageArray> parseHex(std::string_view hex) {
    PageArray page{};
    if (hex.size() != 2 * page.size()) return std::nullopt;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char hi = hex[2 * i], lo = hex[2 * i + 1];
        if (!isLowerHex(hi) || !isLowerHex(lo)) return std::nullopt;
        page[i] = static_cast<std::uint8_t>(hexValue(hi) << 4 | hexValue(lo));
    }
    return page;
}

std::optional<HelperPage> parsePage(std::string_view hex) {
    return parseHex<HelperPage>(hex);
}

std::optional<HelperLine> parseAtaFields(const std::vector<std::string_view>& fields) {
    HelperLine result;
    result.isAta = true;
    const std::string_view code = fields[1];
    if (code.size() != 1 || code[0] < '0' || code[0] > '9' || code == "1" || code == "4")
        return std::nullopt;
    result.code = code[0] - '0';
    const auto status = parseStatus(fields[2]);
    if (!status) return std::nullopt;
    result.status = *status;
    if (result.code != QW_ATA_OK) {
        if (fields.size() != 4 || fields[3] != "-") return std::nullopt;
        return result;
    }
    if (result.status != 0 || fields.size() != 4 + QW_HELPER_ATA_PAGES) return std::nullopt;
    AtaHelperPages ata;
    if (fields[3] == "passed")
        ata.smartStatus = QW_ATA_STATUS_PASSED;
    else if (fields[3] == "failing")
        ata.smartStatus = QW_ATA_STATUS_FAILING;
    else if (fields[3] == "unknown")
        ata.smartStatus = QW_ATA_STATUS_UNKNOWN;
    else
        return std::nullopt;
    for (std::size_t i = 0; i < QW_HELPER_ATA_PAGES; ++i) {
        const std::string_view field = fields[4 + i];
        if (field == "-") continue;
        ata.pages[i] = parsePage(field);
        if (!ata.pages[i]) return std::nullopt;
    }
    // IDENTIFY comes with every reading, the SMART data unless RETURN STATUS answered.
    if (!ata.pages[0]) return std::nullopt;
    if (!ata.pages[1] && ata.smartStatus == QW_ATA_STATUS_UNKNOWN) return std::nullopt;
    result.ata = ata;
    return result;
}

std::optional<std::pair<std::string, HelperLine>> parseLine(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
        if (fields.size() > 4 + QW_HELPER_ATA_PAGES) return std::nullopt;
    }
    if (fields.size() < 4) return std::nullopt;
    const std::string name(fields[0]);
    if (!qw_helper_name_valid(name.c_str())) return std::nullopt;
    if (qw_helper_ata_name(name.c_str())) {
        auto ata = parseAtaFields(fields);
        if (!ata) return std::nullopt;
        return std::pair{name, std::move(*ata)};
    }
    // A read controller's line carries its self-test log (or "-") after the page; a line without
    // it, from a helper that did not read the log yet, has none.
    if (fields.size() != 4 && !(fields.size() == 5 && fields[1] == "0")) return std::nullopt;
    HelperLine result;
    if (fields[1] == "0")
        result.code = QW_SMART_OK;
    else if (fields[1] == "2")
        result.code = QW_SMART_OPEN_FAILED;
    else if (fields[1] == "3")
        result.code = QW_SMART_READ_FAILED;
    else if (fields[1] == "5")
        result.code = QW_SMART_DEVICE_STATUS;
    else
        return std::nullopt;
    const auto status = parseStatus(fields[2]);
    if (!status) return std::nullopt;
    result.status = *status;
    if (result.code == QW_SMART_OK) {
        if (result.status != 0) return std::nullopt;
        result.page = parsePage(fields[3]);
        if (!result.page) return std::nullopt;
        if (fields.size() == 5 && fields[4] != "-") {
            result.selfTest = parseHex<HelperSelfTestPage>(fields[4]);
            if (!result.selfTest) return std::nullopt;
        }
    } else if (fields[3] != "-") {
        return std::nullopt;
    }
    return std::pair{name, result};
}

bool isRefused(const ReadOutcome& outcome) {
    const UnreadableReason* reason = outcome.reason();
    return reason && reason->isRefusal();
}

}  // namespace

std::optional<std::string> locateHelper(const std::string& exePath,
                                        const std::function<bool(const std::string&)>& isFile) {
    // An installed binary takes only its own prefix's helper, never a build tree's.
    const auto helper = InstallLayout::of(exePath).helperPath();
    if (helper && isFile(helper->string())) return helper->string();
    return std::nullopt;
}

HelperCommand defaultHelperCommand() {
    HelperCommand command;
    if (::geteuid() == 0 || !isRegularFile(kPkexec)) return command;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return command;
    if (const auto helper = locateHelper(exe.string(), isRegularFile))
        command.argv = {kPkexec, "--disable-internal-agent", *helper};
    return command;
}

std::map<std::string, HelperLine> parseHelperOutput(std::string_view output) {
    std::map<std::string, HelperLine> lines;
    std::set<std::string> seen;
    std::set<std::string> ambiguous;
    std::size_t start = 0;
    for (;;) {
        const std::size_t newline = output.find('\n', start);
        if (newline == std::string_view::npos) break;  // an unterminated last line is dropped
        const std::string_view line = output.substr(start, newline - start);
        start = newline + 1;
        // Whatever names a controller in its first field counts as a mention of it.
        const std::string first(line.substr(0, line.find(' ')));
        if (!seen.insert(first).second) ambiguous.insert(first);
        if (auto parsed = parseLine(line)) lines.insert(std::move(*parsed));
    }
    for (const auto& name : ambiguous) lines.erase(name);
    return lines;
}

ReadOutcome outcomeFromHelperLine(const HelperLine& line, const Connection& connection) {
    if (line.isAta) {
        qw_ata_pages pages{};
        if (line.ata) {
            pages.smart_status = line.ata->smartStatus;
            for (unsigned i = 0; i < QW_HELPER_ATA_PAGES; ++i) {
                if (!line.ata->pages[i]) continue;
                std::uint32_t bit = 0;
                std::uint8_t* to = qw_helper_ata_page_mut(&pages, i, &bit);
                std::copy(line.ata->pages[i]->begin(), line.ata->pages[i]->end(), to);
                pages.present |= bit;
            }
        }
        return DiskScanner::ataOutcomeFrom(line.code, pages, line.status, connection);
    }
    qw_smart_result result{};
    if (line.code == QW_SMART_OK && line.page) {
        const int code = qw_smart_decode(line.page->data(), &result);
        return DiskScanner::outcomeFrom(code, result, 0, connection,
                                        line.selfTest ? line.selfTest->data() : nullptr);
    }
    return DiskScanner::outcomeFrom(line.code, result, line.status, connection);
}

std::optional<std::string> controllerName(const std::string& healthSource) {
    constexpr std::string_view dev = "/dev/";
    if (!healthSource.starts_with(dev)) return std::nullopt;
    std::string name = healthSource.substr(dev.size());
    if (!qw_helper_name_valid(name.c_str())) return std::nullopt;
    return name;
}

std::vector<DiskInfo> retryRefusedWithHelper(
    std::vector<DiskInfo> disks, const std::map<std::string, std::string>& healthSources,
    const HelperCommand& command) {
    if (command.argv.empty()) return disks;
    std::vector<std::string> controllers;
    for (const auto& disk : disks) {
        if (!isRefused(disk.outcome)) continue;
        const auto source = healthSources.find(disk.bsdName);
        if (source == healthSources.end()) continue;
        const auto name = controllerName(source->second);
        if (!name || std::find(controllers.begin(), controllers.end(), *name) != controllers.end())
            continue;
        if (controllers.size() == QW_HELPER_MAX_NAMES) continue;
        controllers.push_back(*name);
    }
    if (controllers.empty()) return disks;

    std::vector<std::string> argv = command.argv;
    argv.insert(argv.end(), controllers.begin(), controllers.end());
    const auto output = runCollectingOutput(argv, command.timeout);
    if (!output) return disks;
    const auto lines = parseHelperOutput(*output);

    for (auto& disk : disks) {
        if (!isRefused(disk.outcome)) continue;
        const auto source = healthSources.find(disk.bsdName);
        if (source == healthSources.end()) continue;
        const auto name = controllerName(source->second);
        if (!name || std::find(controllers.begin(), controllers.end(), *name) == controllers.end())
            continue;
        const auto line = lines.find(*name);
        if (line == lines.end()) continue;
        disk.outcome = outcomeFromHelperLine(line->second, disk.connection);
        // A bridge that refused through the helper is not asked again either, on either path.
        DiskScanner::rememberBridgeOutcome(disk.usbBridge, disk.connection, disk.outcome);
    }
    return disks;
}

}  // namespace quenwick::platform
