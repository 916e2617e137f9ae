// The activate tool as a client sees it over real pipes to the built server,
// with a real desktop handler of the orvik scheme, or none.
#include "support/orvik_scheme_handler.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvik::test
