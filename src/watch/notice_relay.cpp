#include "watch/notice_relay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace quenwick::Watch {

namespace {

// An answer is one of these, then (when not sent) why not.
constexpr char kSent = 'y';
constexpr char kNotSent = 'n';

bool sendPacket(int fd, std::string_view packet) {
    // MSG_NOSIGNAL: a watcher that went away is a failed send, not a SIGPIPE.
    ssize_t n;
    do n = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(packet.size());
}

// One packet; absent at the end of the stream or on an error (errno says which: 0 at the end).
std::optional<std::string> receivePacket(int fd) {
    std::vector<char> buffer(kRelayPacketMax);
    ssize_t n;
    do n = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n == 0) errno = 0;
        return std::nullopt;
    }
    // A packet longer than the buffer was cut; it cannot be a notice we wrote.
    if (static_cast<std::size_t>(n) > buffer.size()) return std::string();
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// A notification id in decimal, as the relay carries it.
std::optional<std::uint32_t> idFrom(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// "1" or "0" for critical, then the summary, the body, the id replaced (decimal) and the disk's
// key, each ended by a NUL.
std::string encodeNotice(const Notice& notice) {
    std::string packet(1, notice.critical ? '1' : '0');
    packet += notice.summary;
    packet += '\0';
    packet += notice.body;
    packet += '\0';
    packet += std::to_string(notice.replaces);
    packet += '\0';
    packet += notice.key;
    packet += '\0';
    return packet;
}

std::optional<Notice> decodeNotice(std::string_view packet) {
    if (packet.size() < 4 || (packet[0] != '0' && packet[0] != '1') || packet.back() != '\0')
        return std::nullopt;
    std::string_view rest = packet.substr(1, packet.size() - 2);
    const auto first = rest.find('\0');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = rest.find('\0', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto third = rest.find('\0', second + 1);
    if (third == std::string_view::npos || rest.find('\0', third + 1) != std::string_view::npos)
        return std::nullopt;
    Notice notice;
    notice.critical = packet[0] == '1';
    notice.summary = std::string(rest.substr(0, first));
    notice.body = std::string(rest.substr(first + 1, second - first - 1));
    const auto id = idFrom(rest.substr(second + 1, third - second - 1));
    if (!id) return std::nullopt;
    notice.replaces = *id;
    notice.key = std::string(rest.substr(third + 1));
    return notice;
}

std::optional<std::uint32_t> RelayNotifier::notify(const Notice& notice) {
    const std::string packet = encodeNotice(notice);
    if (packet.size() > kRelayPacketMax) {
        lastError_ = "notice too long";
        return std::nullopt;
    }
    if (!sendPacket(fd_, packet)) {
        lastError_ = std::strerror(errno);
        return std::nullopt;
    }
    const auto answer = receivePacket(fd_);
    if (!answer || answer->empty()) {
        lastError_ = answer || errno == 0 ? "the watcher went away" : std::strerror(errno);
        return std::nullopt;
    }
    if ((*answer)[0] == kSent) {
        // The id, then (after a line break) the service that gave it.
        const std::string_view sent = std::string_view(*answer).substr(1);
        const auto lineBreak = sent.find('\n');
        if (const auto id = idFrom(sent.substr(0, lineBreak))) {
            lastError_.clear();
            lastService_ = lineBreak == std::string_view::npos
                               ? std::string()
                               : std::string(sent.substr(lineBreak + 1));
            return *id;
        }
        lastError_ = "not an answer";
        return std::nullopt;
    }
    lastError_ = answer->substr(1);
    return std::nullopt;
}

bool adoptRelay(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool serveOneNotice(int fd, Notifier* notifier, const std::function<std::string()>& whyNot) {
    const auto packet = receivePacket(fd);
    if (!packet) return false;
    const auto notice = decodeNotice(*packet);
    std::optional<std::uint32_t> sent;
    std::string answer;
    if (notice && notifier != nullptr) sent = notifier->notify(*notice);
    if (sent) {
        answer = std::string(1, kSent) + std::to_string(*sent);
        if (const std::string service = notifier->lastService(); !service.empty())
            answer += "\n" + service;
    } else {
        answer = std::string(1, kNotSent);
        if (!notice)
            answer += "not a notice";
        else if (notifier != nullptr && whyNot)
            answer += whyNot();
    }
    return sendPacket(fd, answer.substr(0, kRelayPacketMax));
}

}  // namespace quenwick::Watch
