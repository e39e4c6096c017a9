#include "net/update_checker.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

namespace quenwick {

namespace {

using UpdateCheck::FetchOutcome;

constexpr std::size_t kMaxHostLength = 253;
// A real endpoint's header block is a few hundred bytes. libcurl before 8.x limits only each
// line, so a server sending headers for ever would hold the query until the overall limit.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Keeps the millisecond arithmetic far from overflow whatever time-out is passed.
constexpr double kMaxTimeoutSeconds = 24.0 * 60 * 60;

// curl_global_init is not thread-safe, and checks may run on several worker threads.
void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// What one transfer gathers from libcurl's callbacks.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    bool overCap = false;
    bool notOk = false;
    std::size_t headerBytes = 0;
    bool headersOverCap = false;
    Clock::duration idleLimit{};
    Clock::time_point lastData = Clock::now();
};

// At the blank line that ends a header block the status is known. A final status other than
// 200 ends the transfer there, so a slow or large error body cannot hold the query.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastData = Clock::now();
    const std::size_t length = size * count;
    transfer->headerBytes += length;
    if (transfer->headerBytes > kMaxHeaderBytes) {
        transfer->headersOverCap = true;
        return 0;
    }
    const std::string_view line(data, length);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        // 1xx answers are interim; another header block follows.
        if (status >= 200 && status != 200) {
            transfer->notOk = true;
            return 0;
        }
    }
    return length;
}

// Keeps at most the cap; returning less than was offered makes libcurl stop the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastData = Clock::now();
    const std::size_t length = size * count;
    if (transfer->body.size() + length > UpdateCheck::maxBodyBytes) {
        transfer->overCap = true;
        return 0;
    }
    transfer->body.append(data, length);
    return length;
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer and ends it when no data came for the idle limit. curl_easy_perform wakes
// only about once a second when nothing happens, which would stretch a one-second limit to
// two; driving the transfer here lets the wait end exactly at the deadline.
CURLcode performWithIdleLimit(CURL* easy, Transfer& transfer) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    transfer.lastData = Clock::now();
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            transfer.lastData + transfer.idleLimit - Clock::now());
        if (left.count() <= 0) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
        if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Whether the endpoint was reached: the TLS handshake, certificate and host-name checks included,
// completed.
bool reachedTheEndpoint(CURL* handle) {
    curl_off_t appConnect = 0;
    return curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &appConnect) == CURLE_OK &&
           appConnect > 0;
}

// A failed transfer. Before the endpoint was reached (name lookup, TCP, TLS handshake or
// verification) there was no connection: unreachable. After it, a time-out or a connection lost
// in the middle of the answer means the request did not complete, also unreachable; any other
// failure is an answer libcurl could not use as HTTP (an HTTP/0.9 reply, a status line such as
// "HTTP/1.1 2000 OK"): the endpoint was reached and gave no usable version.
FetchOutcome failedTransfer(CURL* handle, CURLcode result) {
    if (!reachedTheEndpoint(handle)) return FetchOutcome::unreachable();
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            return FetchOutcome::unreachable();
        default:
            return FetchOutcome::noAnswer();
    }
}

double clampedSeconds(double timeout) {
    if (!std::isfinite(timeout) || timeout <= 0) return 0.001;
    return std::min(timeout, kMaxTimeoutSeconds);
}

}  // namespace

UpdateChecker::UpdateChecker(std::string host, double timeout)
    : UpdateChecker(std::move(host), timeout, TestEndpoint{}) {}

UpdateChecker::UpdateChecker(std::string host, double timeout, TestEndpoint endpoint)
    : host_(std::move(host)), timeout_(timeout), endpoint_(std::move(endpoint)) {}

bool UpdateChecker::isPlainHostName(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) return false;
    if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
}

FetchOutcome UpdateChecker::fetchLatestVersion() const {
    if (!isPlainHostName(host_)) return FetchOutcome::noAnswer();
    const std::string url = "https://" + host_ + "/latest.json";

    initializeCurlOnce();
    // A fresh handle per query: no connection, DNS entry or TLS session from an earlier query
    // is reused, and libcurl keeps no response cache.
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return FetchOutcome::unreachable();
    CURL* c = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const char* header :
         {"Accept: application/json", "User-Agent: Quenwick", "Accept-Language: *"}) {
        curl_slist* extended = curl_slist_append(headers.get(), header);
        if (!extended) return FetchOutcome::unreachable();
        headers.release();
        headers.reset(extended);
    }

    // The request time-out is a limit on waiting for data: from the start until the first
    // header line, and between any two pieces of the answer afterwards. libcurl has no such
    // limit (its low-speed rule averages over whole seconds), so the header and body callbacks
    // note when data last came and performWithIdleLimit ends a transfer that waited longer.
    // Connecting (name lookup, TCP, TLS handshake) has the same limit through libcurl's connect
    // time-out, and the whole query is bounded by twice the time-out.
    const double seconds = clampedSeconds(timeout_);
    const long requestMs = std::max(1L, std::lround(seconds * 1000));

    Transfer transfer;
    transfer.handle = c;
    transfer.idleLimit = std::chrono::milliseconds(requestMs);
    bool configured = true;
    const auto set = [&](CURLoption option, auto value) {
        configured = configured && curl_easy_setopt(c, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    if (endpoint_.port != 0) set(CURLOPT_PORT, static_cast<long>(endpoint_.port));
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!endpoint_.caFile.empty()) set(CURLOPT_CAINFO, endpoint_.caFile.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, requestMs);
    set(CURLOPT_TIMEOUT_MS, 2 * requestMs);
    set(CURLOPT_NOSIGNAL, 1L);
    // Stops at once when the announced length is too large; bodies of unknown length are
    // capped by onBody.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(UpdateCheck::maxBodyBytes));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, &transfer);
    // No cookie file or jar is set, so the cookie engine stays off; no Accept-Encoding either,
    // so the cap counts the bytes the server sent.
    if (!configured) return FetchOutcome::unreachable();

    const CURLcode result = performWithIdleLimit(c, transfer);
    if (transfer.notOk || transfer.overCap || transfer.headersOverCap ||
        result == CURLE_FILESIZE_EXCEEDED)
        return FetchOutcome::noAnswer();
    if (result != CURLE_OK) return failedTransfer(c, result);

    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return FetchOutcome::noAnswer();
    char* type = nullptr;
    std::optional<std::string> contentType;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) contentType = type;
    if (!UpdateCheck::looksLikeUpdateResponse(contentType, transfer.body))
        return FetchOutcome::noAnswer();
    const auto version = UpdateCheck::parse(transfer.body);
    return version ? FetchOutcome::version(*version) : FetchOutcome::noAnswer();
}

}  // namespace quenwick
