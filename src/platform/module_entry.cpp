/*
 * Loads a shared module and returns one named entry address, or null after reporting the failure
 * with the module's name on stderr.
 */
#include "platform/module_entry.h"

#include <dlfcn.h>

#include <cstdio>

namespace quenwick::platform {

void* moduleEntry(const std::filesystem::path& module, const char* name, const char* entry) {
    // RTLD_NOW makes unresolved symbols fail here, not at the first call.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "quenwick: cannot load %s: %s\n", name, dlerror());
        return nullptr;
    }
    void* address = dlsym(handle, entry);
    if (address == nullptr) {
        std::fprintf(stderr, "quenwick: the module %s is damaged: %s\n", name, dlerror());
        return nullptr;
    }
    return address;
}

}  // namespace quenwick::platform
