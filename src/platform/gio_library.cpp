#include "platform/gio_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace quenwick::platform {

namespace {

constexpr const char* kSoname = "libgio-2.0.so.0";

template <typename Function>
bool find(void* handle, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(handle, name));
    if (out != nullptr) return true;
    std::fprintf(stderr, "quenwick: %s lacks %s\n", kSoname, name);
    return false;
}

std::optional<GioLibrary> load() {
    // Kept for the life of the process: GIO starts threads and registers types it never undoes.
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        std::fprintf(stderr, "quenwick: cannot load %s: %s\n", kSoname, dlerror());
        return std::nullopt;
    }
    GioLibrary gio{};
    // Every lookup is made, so that each missing call is named.
    bool complete = find(handle, "g_app_info_get_all", gio.getAll);
    complete &= find(handle, "g_app_info_get_id", gio.getId);
    complete &= find(handle, "g_app_info_launch", gio.launch);
    complete &= find(handle, "g_app_info_get_default_for_uri_scheme", gio.defaultForUriScheme);
    complete &= find(handle, "g_app_info_launch_default_for_uri", gio.launchDefaultForUri);
    // GObject's and GLib's calls, reached through GIO's own dependencies.
    complete &= find(handle, "g_object_ref", gio.ref);
    complete &= find(handle, "g_object_unref", gio.unref);
    complete &= find(handle, "g_list_free_full", gio.freeList);
    complete &= find(handle, "g_error_free", gio.freeError);
    if (!complete) return std::nullopt;
    return gio;
}

}  // namespace

const GioLibrary* gioLibrary() {
    static const std::optional<GioLibrary> library = load();
    return library ? &*library : nullptr;
}

}  // namespace quenwick::platform
