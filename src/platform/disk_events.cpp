#include "platform/disk_events.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quenwick::platform {

namespace {

// The kernel's group for uevents (udevd re-sends on group 2, "udev" in libudev's terms).
constexpr std::uint32_t kKernelGroup = 1;

std::optional<std::string> property(const Uevent& event, const std::string& key) {
    const auto it = event.properties.find(key);
    if (it == event.properties.end()) return std::nullopt;
    return it->second;
}

class KernelDiskEvents : public DiskEventSource {
  public:
    explicit KernelDiskEvents(int fd) : fd_(fd) {}
    ~KernelDiskEvents() override { ::close(fd_); }
    KernelDiskEvents(const KernelDiskEvents&) = delete;
    KernelDiskEvents& operator=(const KernelDiskEvents&) = delete;

    int descriptor() const override { return fd_; }

    DiskEventBatch take() override {
        DiskEventBatch batch;
        // A uevent's variables are capped at 2048 bytes (UEVENT_BUFFER_SIZE) plus its header;
        // a longer datagram is not one the kernel sent.
        std::array<char, 8192> buffer;
        for (;;) {
            sockaddr_nl sender{};
            iovec io{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_name = &sender;
            message.msg_namelen = sizeof sender;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT);
            if (got < 0) {
                if (errno == EINTR) continue;
                // The receive buffer ran over while the window was busy: some events are gone.
                if (errno == ENOBUFS) {
                    batch.lost = true;
                    continue;
                }
                break;  // EAGAIN: nothing more waits
            }
            if ((message.msg_flags & MSG_TRUNC) != 0 || message.msg_namelen != sizeof sender)
                continue;
            if (auto event = diskEvent(std::string_view(buffer.data(), std::size_t(got)),
                                       sender.nl_pid, sender.nl_groups))
                batch.events.push_back(std::move(*event));
        }
        return batch;
    }

  private:
    int fd_;
};

}  // namespace

std::optional<Uevent> parseUevent(std::string_view datagram) {
    const std::size_t headerEnd = datagram.find('\0');
    if (headerEnd == std::string_view::npos) return std::nullopt;
    const std::string_view header = datagram.substr(0, headerEnd);
    const std::size_t at = header.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    Uevent event;
    event.action = std::string(header.substr(0, at));
    event.devpath = std::string(header.substr(at + 1));
    if (event.action.empty() || event.devpath.empty() || event.devpath.front() != '/')
        return std::nullopt;

    // Every variable ends with its NUL (lib/kobject_uevent.c add_uevent_var): a last one
    // without it was cut off.
    std::size_t pos = headerEnd + 1;
    while (pos < datagram.size()) {
        const std::size_t end = datagram.find('\0', pos);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view field = datagram.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = field.find('=');
        if (eq == 0 || eq == std::string_view::npos) return std::nullopt;
        event.properties.insert_or_assign(std::string(field.substr(0, eq)),
                                          std::string(field.substr(eq + 1)));
    }
    if (property(event, "ACTION") != event.action || property(event, "DEVPATH") != event.devpath)
        return std::nullopt;
    return event;
}

bool isFromKernel(std::uint32_t senderPort, std::uint32_t groups) {
    return senderPort == 0 && groups == kKernelGroup;
}

std::optional<DiskEvent> diskEvent(const Uevent& event) {
    DiskEvent disk;
    if (event.action == "add") {
        disk.action = DiskEvent::Action::add;
    } else if (event.action == "remove") {
        disk.action = DiskEvent::Action::remove;
    } else if (event.action == "change") {
        disk.action = DiskEvent::Action::change;
    } else {
        return std::nullopt;
    }
    if (property(event, "SUBSYSTEM") != "block" || property(event, "DEVTYPE") != "disk")
        return std::nullopt;
    if (event.devpath.starts_with("/devices/virtual/")) return std::nullopt;
    // The path's last part is the name /sys/block lists ("cciss!c0d0" where DEVNAME has a
    // slash), the name the scanner knows the disk by.
    disk.name = event.devpath.substr(event.devpath.rfind('/') + 1);
    if (disk.name.empty() || disk.name == "." || disk.name == "..") return std::nullopt;
    return disk;
}

std::optional<DiskEvent> diskEvent(std::string_view datagram, std::uint32_t senderPort,
                                   std::uint32_t groups) {
    if (!isFromKernel(senderPort, groups)) return std::nullopt;
    const std::optional<Uevent> event = parseUevent(datagram);
    if (!event) return std::nullopt;
    return diskEvent(*event);
}

std::unique_ptr<DiskEventSource> openKernelDiskEvents() {
    const int fd =
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return nullptr;
    // A USB hub with a few disks sends a few hundred uevents at once (every interface, host,
    // target and partition); the default buffer can run over before the window reads it.
    // The kernel caps the size at net.core.rmem_max for a process without CAP_NET_ADMIN.
    const int size = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<KernelDiskEvents>(fd);
}

}  // namespace quenwick::platform
