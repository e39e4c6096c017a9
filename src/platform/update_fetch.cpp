/*
 * Looks up the fetch module's entry point by name and calls it with the host, the timeout and a
 * fixed text buffer. The entry's result code is then mapped to an UpdateCheck::FetchOutcome:
 * version, unreachable or no answer.
 */
#include "platform/update_fetch.h"

#include <array>
#include <cstdio>

#include "net/fetch_entry.h"
#include "platform/module_entry.h"

namespace quenwick::UpdateFetch {

UpdateCheck::FetchOutcome latestVersion(const std::optional<std::filesystem::path>& module,
                                        const std::string& host, double timeout) {
    if (!module) {
        std::fputs("quenwick: this installation has no update query module.\n", stderr);
        return UpdateCheck::FetchOutcome::unreachable();
    }
    const auto entry = reinterpret_cast<FetchEntry::Function>(
        platform::moduleEntry(*module, module->c_str(), FetchEntry::name));
    // A null entry from moduleEntry counts as unreachable, just like a missing module.
    if (entry == nullptr) return UpdateCheck::FetchOutcome::unreachable();
    // A version is digits and dots, far shorter than this.
    std::array<char, 256> text{};
    // The entry is given the buffer's size, so it writes no more than 256 bytes. The buffer starts
    // zeroed.
    switch (entry(host.c_str(), timeout, text.data(), text.size())) {
        case FetchEntry::version:
            return UpdateCheck::FetchOutcome::version(text.data());
        case FetchEntry::unreachable:
            return UpdateCheck::FetchOutcome::unreachable();
        // Any code other than version or unreachable is taken as no answer.
        default:
            return UpdateCheck::FetchOutcome::noAnswer();
    }
}

}  // namespace quenwick::UpdateFetch
