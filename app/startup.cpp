// Start-up: turns the fresh process into the server and parks the main task.
#include "app/startup.hpp"

#include "app/keep_alive.hpp"
#include "bridge/all_known_exchange.hpp"
#include "bridge/state_watch.hpp"
#include "platform/distributed_notifications.hpp"
#include "platform/font_families.hpp"
#include "platform/mcp_server.hpp"
#include "platform/stdio_transport.hpp"
#include "platform/url_opener.hpp"
#include "tools/call_tool_handler.hpp"
#include "tools/tool_catalogue.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orvik::app {

namespace {

constexpr const char* serverName = "Orvik font manager :: MCP Server";
constexpr const char* serverVersion = "1.0";

// How long start-up waits for the bus to confirm the state watch (connecting
// itself never blocks). A bus that never answers would otherwise hold back the
// first reply until sd-bus gives up on it (90 s), and hosts give up on
// "initialize" long before that.
constexpr auto stateWatchBound = std::chrono::seconds(2);

// The process shows no window, Dock icon or menu anywhere on Linux, so there
// is no activation policy to set.
void hideFromDesktop() {}

// Runs on the server's own executor, which guards its handler table.
platform::Task<void> registerToolHandlers(mcp::Server& server, std::vector<mcp::Tool> catalogue,
                                          const tools::ToolServices& services) {
    server.setTypedHandler<mcp::ListToolsParams>(
        "tools/list", [catalogue = std::move(catalogue)](mcp::ListToolsParams params) -> platform::Task<mcp::ListToolsResult> {
            co_return tools::handleListTools(catalogue, params);
        });
    server.setTypedHandler<mcp::CallToolParams>(
        "tools/call", [&services](mcp::CallToolParams params) { return tools::handleCallTool(services, std::move(params)); });
    co_return;
}

}  // namespace

platform::Task<void> main(Runtime runtime) {
    hideFromDesktop();

    // Before the server exists: a disabled state ends the process from here on.
    platform::DistributedNotificationCenter notifications(runtime.mainQueue);
    co_await bridge::registerStateWatch(notifications, stateWatchBound);

    bridge::AllKnownExchange allKnown(notifications);
    tools::ToolServices services{
        .copyAvailableFontFamilyNames = platform::copyAvailableFontFamilyNames,
        .fetchAllKnownFontFamilies = [&allKnown] { return allKnown.fetchAllKnownFontFamilies(); },
        .openURL = platform::openWithSchemeHandler,
    };

    mcp::Server server({serverName, serverVersion}, {{"tools", {{"listChanged", false}}}}, runtime.workers.executor());
    std::vector<mcp::Tool> toolCatalogue = tools::buildToolCatalogue();

    co_await platform::runOn(server.executor(), registerToolHandlers(server, toolCatalogue, services));

    mcp::StdioTransport transport(runtime.workers.executor(), runtime.streams.input, runtime.streams.output);
    server.start(transport);
    co_await parkForever();
}

platform::Task<void> runMain(Runtime runtime) {
    try {
        co_await main(runtime);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvik-mcp-server: cannot start: %s\n", error.what());
        std::fflush(stderr);
        // Worker threads are running: skip static destructors.
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace orvik::app
