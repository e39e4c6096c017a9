// The update query's entry, built into the fetch module that the window loads for its first
// query (see src/platform/update_fetch.cpp).
#include <cstring>

#include "net/fetch_entry.h"
#include "net/update_checker.h"

extern "C" __attribute__((visibility("default"))) int quenwick_fetch_latest(const char* host,
                                                                            double timeout,
                                                                            char* text,
                                                                            std::size_t capacity) {
    using namespace quenwick;
    // Keeps this definition's signature identical to FetchEntry::Function, so a change to either
    // fails to compile.
    static_assert(std::is_same_v<decltype(&quenwick_fetch_latest), FetchEntry::Function>);
    const UpdateCheck::FetchOutcome outcome = UpdateChecker(host, timeout).fetchLatestVersion();
    switch (outcome.kind()) {
        case UpdateCheck::FetchOutcome::Kind::version: {
            const std::string& version = outcome.versionText();
            // The text needs size + 1 bytes with its NUL: a capacity of 8 holds at most 7
            // characters. A longer version, or any version when the capacity is 0, is reported as
            // no answer, and `text` is left unwritten.
            if (version.size() >= capacity) return FetchEntry::noAnswer;
            std::memcpy(text, version.c_str(), version.size() + 1);
            return FetchEntry::version;
        }
        case UpdateCheck::FetchOutcome::Kind::unreachable:
            return FetchEntry::unreachable;
        case UpdateCheck::FetchOutcome::Kind::noAnswer:
            break;
    }
    // Reached by noAnswer and by any kind the switch does not list; both are reported as no
    // answer.
    return FetchEntry::noAnswer;
}
