// The activate tool as a client sees it over real pipes to the built server,
// with a real desktop handler of the orvik scheme, or none.
#include "support/orvik_scheme_handler.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvik::test {
namespace {

std::string activateCall(const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"activate_font_families","arguments":)" +
           arguments + "}}\n";
}

std::string textResult(const std::string& text, bool isError) {
    return R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")" + text + R"(","type":"text"}])" +
           (isError ? R"(,"isError":true)" : "") + "}}";
}

ServerProcess::Options seeing(const OrvikSchemeHandler& handler) {
    ServerProcess::Options options;
    options.env = handler.env();
    return options;
}

std::string activated(const std::string& family) {
    return textResult("Success: Activation request successfully sent to the Orvik font manager for the following "
                      "font families: " + family + ". They are now should be available in the operating system "
                      "and ready for use in the current task.",
                      false);
}

// The signals that the process ignores and those it catches, as /proc shows
// them (SigIgn and SigCgt).
std::string signalDispositions(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string dispositions;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigIgn:") || line.starts_with("SigCgt:")) dispositions += line + "\n";
    return dispositions;
}

TEST(ActivationWire, TheHandlerReceivesTheExactUrlAndDataUrlsArriveRewritten) {
    OrvikSchemeHandler handler;
    ServerProcess server(seeing(handler));
    server.send(activateCall(R"({"families":["Inter","Crème Brûlée","data:,Hello"],"other":1})"));
    EXPECT_EQ(server.readLine(),
              textResult("Success: Activation request successfully sent to the Orvik font manager for the following "
                         "font families: Inter:Crème Brûlée:data:text/plain;base64,SGVsbG8=. They are now should be "
                         "available in the operating system and ready for use in the current task.",
                         false));
    EXPECT_TRUE(handler.waitForRecordedURL(
        "orvik://activate-mcp?families=Inter:Cr%C3%A8me%20Br%C3%BBl%C3%A9e:data:text/plain;base64,SGVsbG8="));
    EXPECT_EQ(server.stderrText(), "");
}

TEST(ActivationWire, WithoutAHandlerTheOpenersErrorIsReported) {
    OrvikSchemeHandler nothingRegistered(OrvikSchemeHandler::Registration::none);
    ServerProcess server(seeing(nothingRegistered));
    server.send(activateCall(R"({"families":["Inter"]})"));
    EXPECT_EQ(server.readLine(),
              textResult("Error: Failed to send activation request to the Orvik font manager. Connection or internal "
                         "error: Operation not supported",
                         true));
}

// The launches are announced on a session bus connection held from the first
// one on: the bus going away must not end the server.
TEST(ActivationWire, OutlivesTheSessionBusItAnnouncedLaunchesOn) {
    OrvikSchemeHandler handler;
    PrivateBus bus;
    auto options = seeing(handler);
    options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ServerProcess server(options);
    server.send(activateCall(R"({"families":["Inter"]})"));
    EXPECT_EQ(server.readLine(), activated("Inter"));
    bus.stop();
    server.send(activateCall(R"({"families":["Roboto"]})"));
    EXPECT_EQ(server.readLine(), activated("Roboto"));
    EXPECT_TRUE(handler.waitForRecordedURL("orvik://activate-mcp?families=Roboto"));
    EXPECT_TRUE(server.running());
}

// Whether writing to a host that has gone ends the server must not depend on
// whether it activated anything: GIO changes no signal's disposition, SIGPIPE
// above all, however the server was started.
TEST(ActivationWire, ActivationsLeaveEverySignalAsTheServerWasStartedWith) {
    OrvikSchemeHandler handler;
    PrivateBus bus;
    for (const bool sigpipeIgnored : {false, true}) {
        SCOPED_TRACE(sigpipeIgnored ? "started ignoring SIGPIPE" : "started with SIGPIPE's default");
        auto options = seeing(handler);
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
        options.sigpipeIgnored = sigpipeIgnored;
        ServerProcess server(options);
        server.send(R"({"jsonrpc":"2.0","id":0,"method":"ping"})" "\n");
        EXPECT_EQ(server.readLine(), R"({"id":0,"jsonrpc":"2.0","result":{}})");
        const std::string atStart = signalDispositions(server.pid());
        EXPECT_NE(atStart, "");
        for (const char* family : {"Inter", "Roboto"}) {
            server.send(activateCall(std::string(R"({"families":[")") + family + "\"]}"));
            EXPECT_EQ(server.readLine(), activated(family));
        }
        EXPECT_EQ(signalDispositions(server.pid()), atStart);
    }
}

}  // namespace
}  // namespace orvik::test
