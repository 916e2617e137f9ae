// The functions of GIO and GLib that the process uses, from GIO mapped at
// their first use.
#pragma once

#include "platform/shared_library.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace orvik::platform {

struct Gio {
    ORVIK_LIBRARY_FUNCTION(g_free);
    ORVIK_LIBRARY_FUNCTION(g_clear_error);
    ORVIK_LIBRARY_FUNCTION(g_log_set_writer_func);
    ORVIK_LIBRARY_FUNCTION(g_main_context_new);
    ORVIK_LIBRARY_FUNCTION(g_main_context_push_thread_default);
    ORVIK_LIBRARY_FUNCTION(g_main_context_invoke);
    ORVIK_LIBRARY_FUNCTION(g_main_loop_new);
    ORVIK_LIBRARY_FUNCTION(g_main_loop_run);
    ORVIK_LIBRARY_FUNCTION(g_uri_is_valid);
    ORVIK_LIBRARY_FUNCTION(g_uri_parse_scheme);
    ORVIK_LIBRARY_FUNCTION(g_object_unref);
    ORVIK_LIBRARY_FUNCTION(g_type_check_instance_is_a);
    ORVIK_LIBRARY_FUNCTION(g_file_new_for_uri);
    ORVIK_LIBRARY_FUNCTION(g_file_query_default_handler);
    ORVIK_LIBRARY_FUNCTION(g_app_info_get_default_for_uri_scheme);
    ORVIK_LIBRARY_FUNCTION(g_app_info_launch_uris);
    ORVIK_LIBRARY_FUNCTION(g_desktop_app_info_get_type);
    ORVIK_LIBRARY_FUNCTION(g_desktop_app_info_launch_uris_as_manager);
    ORVIK_LIBRARY_FUNCTION(g_bus_get_sync);
    ORVIK_LIBRARY_FUNCTION(g_dbus_connection_set_exit_on_close);
    ORVIK_LIBRARY_FUNCTION(g_dbus_connection_flush_sync);
    ORVIK_LIBRARY_FUNCTION(g_type_class_ref);
    ORVIK_LIBRARY_FUNCTION(g_socket_get_type);
};

// Maps GIO at the first call, from any thread, leaving the disposition of
// SIGPIPE as it was; null when GIO cannot be mapped.
const Gio* gio();

}  // namespace orvik::platform
