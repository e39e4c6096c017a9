#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "core/history/history.h"

namespace quenwick::History {

namespace {

std::array<std::uint8_t, 16> randomBytes() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled == bytes.size()) return bytes;

    // Without getrandom (very old kernels, strict seccomp filters) a session only has to differ
    // from other launches, so a seeded engine is good enough.
    std::seed_seq seed{static_cast<std::uint64_t>(
                           std::chrono::high_resolution_clock::now().time_since_epoch().count()),
                       static_cast<std::uint64_t>(::getpid()),
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bytes))};
    std::mt19937_64 engine(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
    return bytes;
}

}  // namespace

std::string uuidText(std::array<std::uint8_t, 16> b) {
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 10xx: RFC 4122
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[b[i] >> 4]);
        text.push_back(hex[b[i] & 0x0F]);
    }
    return text;
}

const std::string& launchSession() {
    // A function-local static is initialised exactly once, even when threads race to it.
    static const std::string session = uuidText(randomBytes());
    return session;
}

}  // namespace quenwick::History
