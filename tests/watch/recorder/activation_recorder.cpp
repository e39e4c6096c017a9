// Stands in for the window on a test's session bus. Started by the bus through a service file, as
// D-Bus activation starts the window, it owns the window's name and writes each
// org.freedesktop.Application call it gets to the file named by its one argument, a line each:
// the method, then for ActivateAction the action and its string parameters.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kName = "org.quenwick.Quenwick";
constexpr const char* kPath = "/org/quenwick/Quenwick";
constexpr const char* kInterfaceXml =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' direction='in'/></method>"
    "<method name='Open'><arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "</method>"
    "<method name='ActivateAction'><arg type='s' direction='in'/><arg type='av' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method>"
    "</interface></node>";

void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    std::string line = method;
    if (line == "ActivateAction") {
        const char* action = nullptr;
        GVariant* values = nullptr;
        GVariant* platform = nullptr;
        g_variant_get(parameters, "(&s@av@a{sv})", &action, &values, &platform);
        line += std::string(" ") + action;
        for (gsize i = 0; i < g_variant_n_children(values); ++i) {
            GVariant* boxed = g_variant_get_child_value(values, i);
            GVariant* value = g_variant_get_variant(boxed);
            line += " ";
            line += g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                        ? g_variant_get_string(value, nullptr)
                        : "(not a string)";
            g_variant_unref(value);
            g_variant_unref(boxed);
        }
        g_variant_unref(values);
        g_variant_unref(platform);
    }
    if (FILE* out = std::fopen(static_cast<const char*>(data), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // Started by the bus: it names itself in DBUS_STARTER_ADDRESS.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_STARTER, nullptr, nullptr);
    if (bus == nullptr) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    const GDBusInterfaceVTable table = {onCall, nullptr, nullptr, {}};
    if (g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &table, argv[1], nullptr,
                                          nullptr) == 0)
        return 1;
    // The object first: the call that started this program is delivered once the name is owned.
    g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
                                 nullptr, nullptr);
    // Ends with the test's bus (its connection closing exits the program).
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
