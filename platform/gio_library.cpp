#include "platform/gio_library.hpp"

#include <signal.h>

namespace orvik::platform {
namespace {

// GSocket's class, when set up, has the whole process ignore SIGPIPE. GLib's
// sockets never raise it (they send with MSG_NOSIGNAL), and the process keeps
// the disposition it was started with: the class is set up here, before any
// use of GIO, and the disposition put back.
void setUpSocketsKeepingSigpipe(const Gio& g) {
    struct sigaction inherited {};
    ::sigaction(SIGPIPE, nullptr, &inherited);
    g.g_type_class_ref(g.g_socket_get_type());
    ::sigaction(SIGPIPE, &inherited, nullptr);
}

}  // namespace

const Gio* gio() {
    static const Gio* const loaded = []() -> const Gio* {
        static const SharedLibrary library("libgio-2.0.so.0");
        static Gio table;
        const bool complete =
            ORVIK_FIND_FUNCTION(library, table, g_free) &&
            ORVIK_FIND_FUNCTION(library, table, g_clear_error) &&
            ORVIK_FIND_FUNCTION(library, table, g_log_set_writer_func) &&
            ORVIK_FIND_FUNCTION(library, table, g_main_context_new) &&
            ORVIK_FIND_FUNCTION(library, table, g_main_context_push_thread_default) &&
            ORVIK_FIND_FUNCTION(library, table, g_main_context_invoke) &&
            ORVIK_FIND_FUNCTION(library, table, g_main_loop_new) &&
            ORVIK_FIND_FUNCTION(library, table, g_main_loop_run) &&
            ORVIK_FIND_FUNCTION(library, table, g_uri_is_valid) &&
            ORVIK_FIND_FUNCTION(library, table, g_uri_parse_scheme) &&
            ORVIK_FIND_FUNCTION(library, table, g_object_unref) &&
            ORVIK_FIND_FUNCTION(library, table, g_type_check_instance_is_a) &&
            ORVIK_FIND_FUNCTION(library, table, g_file_new_for_uri) &&
            ORVIK_FIND_FUNCTION(library, table, g_file_query_default_handler) &&
            ORVIK_FIND_FUNCTION(library, table, g_app_info_get_default_for_uri_scheme) &&
            ORVIK_FIND_FUNCTION(library, table, g_app_info_launch_uris) &&
            ORVIK_FIND_FUNCTION(library, table, g_desktop_app_info_get_type) &&
            ORVIK_FIND_FUNCTION(library, table, g_desktop_app_info_launch_uris_as_manager) &&
            ORVIK_FIND_FUNCTION(library, table, g_bus_get_sync) &&
            ORVIK_FIND_FUNCTION(library, table, g_dbus_connection_set_exit_on_close) &&
            ORVIK_FIND_FUNCTION(library, table, g_dbus_connection_flush_sync) &&
            ORVIK_FIND_FUNCTION(library, table, g_type_class_ref) &&
            ORVIK_FIND_FUNCTION(library, table, g_socket_get_type);
        if (!complete) return nullptr;
        setUpSocketsKeepingSigpipe(table);
        return &table;
    }();
    return loaded;
}

}  // namespace orvik::platform
