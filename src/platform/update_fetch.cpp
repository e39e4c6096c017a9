#include "platform/update_fetch.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <map>
#include <mutex>

#include "net/fetch_entry.h"

namespace quenwick::UpdateFetch {

namespace {

// The entry of each module loaded so far. Modules are never unloaded: libcurl's global state
// lives in the one loaded.
FetchEntry::Function load(const std::filesystem::path& module) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, FetchEntry::Function> loaded;
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.find(module); found != loaded.end()) return found->second;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "quenwick: cannot load %s: %s\n", module.c_str(), dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<FetchEntry::Function>(dlsym(handle, FetchEntry::name));
    if (entry == nullptr) {
        std::fprintf(stderr, "quenwick: the module %s is damaged: %s\n", module.c_str(), dlerror());
        return nullptr;
    }
    loaded.emplace(module, entry);
    return entry;
}

}  // namespace

UpdateCheck::FetchOutcome latestVersion(const std::optional<std::filesystem::path>& module,
                                        const std::string& host, double timeout) {
    if (!module) {
        std::fputs("quenwick: this installation has no update query module.\n", stderr);
        return UpdateCheck::FetchOutcome::unreachable();
    }
    const FetchEntry::Function entry = load(*module);
    if (entry == nullptr) return UpdateCheck::FetchOutcome::unreachable();
    // A version is digits and dots, far shorter than this.
    std::array<char, 256> text{};
    switch (entry(host.c_str(), timeout, text.data(), text.size())) {
        case FetchEntry::version:
            return UpdateCheck::FetchOutcome::version(text.data());
        case FetchEntry::unreachable:
            return UpdateCheck::FetchOutcome::unreachable();
        default:
            return UpdateCheck::FetchOutcome::noAnswer();
    }
}

}  // namespace quenwick::UpdateFetch
