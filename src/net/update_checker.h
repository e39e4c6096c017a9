// One HTTPS query of the update endpoint's /latest.json. fetchLatestVersion() blocks until the
// outcome is known (bounded by twice the time-out), so callers run it on a worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/update/update_check.h"

namespace quenwick {

class UpdateChecker {
  public:
    // Lets a test reach its own server on 127.0.0.1: a port and the CA that signed the server's
    // certificate, used instead of the system's trusted roots. Certificates are verified all the
    // same; nothing here can turn that off.
    struct TestEndpoint {
        std::uint16_t port = 0;  // 0: the https default
        std::string caFile;      // empty: the system's trusted roots
    };

    // `timeout` in seconds bounds connecting and every stall; the whole query gets twice that.
    UpdateChecker(std::string host, double timeout);
    UpdateChecker(std::string host, double timeout, TestEndpoint endpoint);

    const std::string& host() const { return host_; }
    double timeout() const { return timeout_; }

    // Never throws. No connection (name lookup, TCP, TLS handshake or verification failed), a
    // time-out or a connection lost mid-answer is `unreachable`; anything else unusable that the
    // endpoint sent, malformed HTTP included, is `noAnswer`.
    UpdateCheck::FetchOutcome fetchLatestVersion() const;

    // Letters, digits, '-' and '.', in non-empty labels: no scheme, port, user or path can be
    // smuggled into the address through the host.
    static bool isPlainHostName(std::string_view host);

  private:
    std::string host_;
    double timeout_;
    TestEndpoint endpoint_;
};

}  // namespace quenwick
