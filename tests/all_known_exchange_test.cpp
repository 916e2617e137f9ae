// The all-known exchange in process, against the stand-in font manager on a private bus.
#include "bridge/all_known_exchange.hpp"

#include "bridge/hand_off_folder.hpp"
#include "support/main_queue.hpp"
#include "support/private_bus.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvik::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Members are built in declaration order. The runtime folder and bus therefore exist before the
// center is given the bus address, and the center before the exchanges that use it. The second
// exchange is bounded to 300 ms.
class AllKnownExchangeTest : public ::testing::Test {
protected:
    // file() and standIn expect the hand-off folder directly under this temporary folder, so
    // XDG_RUNTIME_DIR points here for the whole fixture.
    AllKnownExchangeTest() { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }

    fs::path file() const { return runtime.path() / handOffFolderName / handOffFileName; }

    // Returns nullopt when the file cannot be opened, which the cases read as the file being gone.
    // An empty file gives an empty string instead.
    std::optional<std::string> fileContents() const {
        std::ifstream in(file(), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folder is created first, because the ofstream does not create directories.
    void plantFile(const std::string& text) {
        createHandOffFolder();
        std::ofstream(file(), std::ios::binary) << text;
    }

    std::unique_ptr<test::ChildProcess> standIn(std::vector<std::string> options) {
        return test::startStandIn(bus.address(), runtime.path(), std::move(options));
    }

    test::PrivateBus bus;
    test::TemporaryFolder runtime;
    test::MainQueue queue;
    platform::DistributedNotificationCenter center{queue.context(), bus.address()};
    AllKnownExchange exchange{center};
    AllKnownExchange impatientExchange{center, 300ms};
};

// For a JSON array of strings, the exchange returns the names in file order and the file is gone
// afterwards. For any other content it returns an empty list and leaves the file as written, as
// the fileAfter column records.
TEST_F(AllKnownExchangeTest, AnswersWithWhatTheResponseLeftInTheFile) {
    struct Case {
        const char* name;
        std::vector<std::string> standInOptions;
        std::optional<std::string> staleFile;
        FamilyList expected;
        std::optional<std::string> fileAfter;  // nothing: gone
    };
    const std::vector<Case> cases = {
        {"names in file order, duplicates kept", {"--families", R"(["Zeta","Alpha","Zeta"])"}, {},
         {"Zeta", "Alpha", "Zeta"}, {}},
        {"empty names and others", {"--families", R"(["","Ä","a/b"])"}, {}, {"", "Ä", "a/b"}, {}},
        {"empty array", {"--families", "[]"}, {}, {}, {}},
        {"response with user info", {"--user-info", "--families", R"(["Inter"])"}, {}, {"Inter"}, {}},
        {"stale file is overwritten before the response", {"--families", R"(["Fresh"])"},
         R"(["Stale"])", {"Fresh"}, {}},
        {"object", {"--content", R"({"families":["A"]})"}, {}, {}, R"({"families":["A"]})"},
        {"number among the names", {"--content", R"(["A",1])"}, {}, {}, R"(["A",1])"},
        {"null among the names", {"--content", R"(["A",null])"}, {}, {}, R"(["A",null])"},
        {"nested array", {"--content", R"([["A"]])"}, {}, {}, R"([["A"]])"},
        {"string", {"--content", R"("A")"}, {}, {}, R"("A")"},
        {"empty file", {"--content", ""}, {}, {}, ""},
        {"not JSON", {"--content", "Inter, Fira"}, {}, {}, "Inter, Fira"},
        {"cut short", {"--content", R"(["A","B")"}, {}, {}, R"(["A","B")"},
        {"response without a file", {"--no-file"}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder between cases, so a file left by one case cannot answer the next. Only
        // staleFile plants one on purpose.
        fs::remove_all(runtime.path() / handOffFolderName);
        if (c.staleFile) plantFile(*c.staleFile);
        auto fontManager = standIn(c.standInOptions);
        EXPECT_EQ(queue.run(exchange.fetchAllKnownFontFamilies()), c.expected);
        EXPECT_EQ(fileContents(), c.fileAfter);
    }
}

// With --silent, no response comes. After the 300 ms bound the exchange returns an empty list and
// the planted file stays, so the file is read only once a response arrives.
TEST_F(AllKnownExchangeTest, WithoutAResponseGivesNothingAfterTheBoundAndReadsNothing) {
    plantFile(R"(["Stale"])");
    auto fontManager = standIn({"--silent"});
    EXPECT_EQ(queue.run(impatientExchange.fetchAllKnownFontFamilies()), FamilyList{});
    EXPECT_EQ(fileContents(), R"(["Stale"])") << "read (and removed) before any response";
}

// The bound covers the whole wait, the bus's own part of it included.
TEST_F(AllKnownExchangeTest, ABusThatStopsAnsweringGivesNothingAfterTheBound) {
    // Subscribing first makes the center connect, so the pause below stalls an established
    // connection.
    queue.run(center.subscribe("kelvo.Orvik.MCPServer.State", 1h));  // connected
    plantFile(R"(["Stale"])");
    bus.pause();
    // The guard stays well below the 25 s after which sd-bus itself gives up on the bus.
    EXPECT_EQ(queue.run(impatientExchange.fetchAllKnownFontFamilies(), 10s), FamilyList{});
    bus.resume();
    EXPECT_EQ(fileContents(), R"(["Stale"])");
}

// The bus is stopped before any call. The empty list must come well inside the 10 s guard, and the
// stale file must stay untouched.
TEST_F(AllKnownExchangeTest, WithoutABusGivesNothingAtOnce) {
    bus.stop();
    plantFile(R"(["Stale"])");
    EXPECT_EQ(queue.run(exchange.fetchAllKnownFontFamilies(), 10s), FamilyList{});
    EXPECT_EQ(fileContents(), R"(["Stale"])");
}

// The stand-in answers once for all five requests: one response wakes every
// call, and every call gets the list although the file is removed at the first read.
TEST_F(AllKnownExchangeTest, EveryCallWokenByOneResponseGetsItsList) {
    constexpr int calls = 5;
    auto fontManager = standIn({"--requests-per-answer", std::to_string(calls), "--families", R"(["B","A"])"});
    const auto mainThread = std::this_thread::get_id();
    std::vector<FamilyList> results;
    for (int i = 0; i < calls; ++i) {
        // Each call runs on the worker pool, not on the main queue. Results are appended from the
        // main queue, so only one thread touches the vector.
        asio::co_spawn(queue.workers(), [&]() -> platform::Task<void> {
            auto list = co_await exchange.fetchAllKnownFontFamilies();
            EXPECT_NE(std::this_thread::get_id(), mainThread) << "resumed on the main thread";
            // list is captured by copy, because the coroutine may finish and free its frame before
            // the posted handler runs.
            asio::post(queue.context(), [&, list] { results.push_back(list); });
        }, asio::detached);
    }
    // Runs the main queue, on which the center was built, until all five results have been
    // appended.
    queue.serveUntil([&] { return results.size() == calls; });
    EXPECT_EQ(results, std::vector<FamilyList>(calls, FamilyList{"B", "A"}));
    // The file is removed at the first read, yet every call above received the list.
    EXPECT_EQ(fileContents(), std::nullopt);
}

}  // namespace
}  // namespace orvik::bridge
