// GIO, loaded the first time the desktop is asked to open something. Linked into the window, it
// brought seven libraries (GIO, GObject, GModule, libffi, libmount, libblkid, libselinux) that the
// dynamic loader mapped and relocated at every start, before the first frame, for a link that is
// seldom clicked.
#pragma once

#include <gio/gio.h>

namespace quenwick::platform {

// The few GIO calls the URL opener makes.
struct GioLibrary {
    decltype(&g_app_info_get_all) getAll;
    decltype(&g_app_info_get_id) getId;
    decltype(&g_app_info_launch) launch;
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForUriScheme;
    decltype(&g_app_info_launch_default_for_uri) launchDefaultForUri;
    decltype(&g_object_ref) ref;
    decltype(&g_object_unref) unref;
    decltype(&g_list_free_full) freeList;
    decltype(&g_error_free) freeError;
};

// Loaded once, at the first call, from any thread; null when the library cannot be loaded or
// lacks one of the calls (said once on stderr).
const GioLibrary* gioLibrary();

}  // namespace quenwick::platform
