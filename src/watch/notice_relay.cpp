#include "watch/notice_relay.h"

#include <sys/socket.h>

#include <cerrno>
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

}  // namespace

// "1" or "0" for critical, then the summary and the body, each ended by a NUL.
std::string encodeNotice(const Notice& notice) {
    std::string packet(1, notice.critical ? '1' : '0');
    packet += notice.summary;
    packet += '\0';
    packet += notice.body;
    packet += '\0';
    return packet;
}

std::optional<Notice> decodeNotice(std::string_view packet) {
    if (packet.size() < 3 || (packet[0] != '0' && packet[0] != '1') || packet.back() != '\0')
        return std::nullopt;
    const std::string_view rest = packet.substr(1, packet.size() - 2);
    const auto split = rest.find('\0');
    if (split == std::string_view::npos || rest.find('\0', split + 1) != std::string_view::npos)
        return std::nullopt;
    Notice notice;
    notice.critical = packet[0] == '1';
    notice.summary = std::string(rest.substr(0, split));
    notice.body = std::string(rest.substr(split + 1));
    return notice;
}

bool RelayNotifier::notify(const Notice& notice) {
    const std::string packet = encodeNotice(notice);
    if (packet.size() > kRelayPacketMax) {
        lastError_ = "notice too long";
        return false;
    }
    if (!sendPacket(fd_, packet)) {
        lastError_ = std::strerror(errno);
        return false;
    }
    const auto answer = receivePacket(fd_);
    if (!answer || answer->empty()) {
        lastError_ = answer || errno == 0 ? "the watcher went away" : std::strerror(errno);
        return false;
    }
    if ((*answer)[0] == kSent) {
        lastError_.clear();
        return true;
    }
    lastError_ = answer->substr(1);
    return false;
}

bool serveOneNotice(int fd, Notifier* notifier, const std::function<std::string()>& whyNot) {
    const auto packet = receivePacket(fd);
    if (!packet) return false;
    const auto notice = decodeNotice(*packet);
    bool sent = false;
    std::string answer;
    if (notice && notifier != nullptr) sent = notifier->notify(*notice);
    if (sent) {
        answer = std::string(1, kSent);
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
