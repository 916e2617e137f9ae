// Launching scheme handlers through GIO on the opener's own GLib thread.
#include "platform/url_opener.hpp"

#include "platform/gio_library.hpp"

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvik::platform {
namespace {

struct OpenRequest {
    std::string url;
    Resume<OpenOutcome> resume;
};

// Requests wait here for the opener's thread, which GLib only wakes: handed
// over under our own lock, not through GLib's queue, whose futexes
// ThreadSanitizer cannot see.
std::mutex waitingMutex;
std::deque<OpenRequest> waiting;

// The process logs nothing, and stderr is reserved for a failed start.
GLogWriterOutput discardGLibMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// One GLib main loop over a private context, on a thread started at the first
// open. Never stopped, so nothing waits for it when the process ends.
GMainContext* openerContext(const Gio& g) {
    static GMainContext* const context = [&g] {
        g.g_log_set_writer_func(discardGLibMessage, nullptr, nullptr);
        GMainContext* created = g.g_main_context_new();
        std::thread([&g, created] {
            g.g_main_context_push_thread_default(created);
            g.g_main_loop_run(g.g_main_loop_new(created, FALSE));
        }).detach();
        return created;
    }();
    return context;
}

// The connection on which GIO announces each launch, got at the first launch
// and held to the end: GIO drops it after each one and would connect anew for
// the next. Its closing (the bus gone) must not end the process, as GLib has
// it by default. Null without a bus; GIO then goes on without one.
GDBusConnection* sessionBus(const Gio& g) {
    static GDBusConnection* const bus = [&g] {
        GDBusConnection* held = g.g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (held) g.g_dbus_connection_set_exit_on_close(held, FALSE);
        return held;
    }();
    return bus;
}

OpenOutcome failure(const Gio& g, GError* error) {
    OpenOutcome outcome{std::string(error ? error->message : "")};
    g.g_clear_error(&error);
    return outcome;
}

// The search that g_app_info_launch_default_for_uri makes: the scheme's
// handler, else what GIO's file layer offers for the URL, whose error then
// says why nothing handles it ("Operation not supported").
GAppInfo* findDefaultHandler(const Gio& g, const std::string& url, GError** error) {
    gchar* scheme = g.g_uri_parse_scheme(url.c_str());
    GAppInfo* handler = scheme ? g.g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g.g_free(scheme);
    if (handler) return handler;
    GFile* file = g.g_file_new_for_uri(url.c_str());
    handler = g.g_file_query_default_handler(file, nullptr, error);
    g.g_object_unref(file);
    return handler;
}

// Synchronous, as only this form lets us choose the handler's standard
// streams: GIO's default launch hands it ours, and a handler that prints
// would corrupt the protocol on stdout (and could hold the host's pipe open
// after we end). It spawns and returns; nothing waits for the handler.
OpenOutcome launchDefaultHandler(const Gio& g, const std::string& url) {
    // GIO flushes the announcement of each launch from a GLib pool thread,
    // which waits for the connection's own flush, itself run in that pool:
    // launches in quick succession fill the pool with such waits, the
    // connection's flush never gets a thread, and the pool grows for good.
    // Waiting here until the previous announcement is out (done at once
    // unless launches follow one another) keeps such waits to one or two.
    if (GDBusConnection* bus = sessionBus(g)) g.g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    GError* error = nullptr;
    GAppInfo* handler = findDefaultHandler(g, url, &error);
    if (!handler) return failure(g, error);

    // The URL is one argv element, byte for byte; no shell is involved.
    GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
    // No launch context: nothing asks the desktop to bring the handler to the
    // front, and GIO keeps no recent files.
    const auto spawnFlags =
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    const bool isDesktopApp = g.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(handler),
                                                           g.g_desktop_app_info_get_type());
    const gboolean launched =
        isDesktopApp ? g.g_desktop_app_info_launch_uris_as_manager(
                           reinterpret_cast<GDesktopAppInfo*>(handler), &uris, nullptr, spawnFlags,
                           nullptr, nullptr, nullptr, nullptr, &error)
                     : g.g_app_info_launch_uris(handler, &uris, nullptr, &error);
    g.g_object_unref(handler);

    if (launched && !error) return {};
    // A launch that GIO reports failed without an error still answers the
    // send-failure sentence, with nothing after its prefix.
    return failure(g, error);
}

// One wake-up per request, so each run takes the oldest one.
gboolean runNextOpen(gpointer) {
    OpenRequest request = [] {
        std::lock_guard lock(waitingMutex);
        OpenRequest next = std::move(waiting.front());
        waiting.pop_front();
        return next;
    }();
    request.resume(launchDefaultHandler(*gio(), request.url));
    return G_SOURCE_REMOVE;
}

}  // namespace

Task<OpenOutcome> openWithSchemeHandler(std::string url) {
    const Gio* g = gio();
    if (!g) co_return OpenOutcome{"GIO cannot be loaded"};
    // Named, not a temporary inside co_await: GCC 12 destroys such a temporary
    // twice, and the URL with it.
    auto start = [g, url = std::move(url)](Resume<OpenOutcome> resume) mutable {
        GMainContext* context = openerContext(*g);
        {
            std::lock_guard lock(waitingMutex);
            waiting.push_back({std::move(url), std::move(resume)});
        }
        g->g_main_context_invoke(context, runNextOpen, nullptr);
    };
    co_return co_await suspendUntil<OpenOutcome>(std::move(start));
}

}  // namespace orvik::platform
