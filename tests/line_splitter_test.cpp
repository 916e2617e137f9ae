// Framing of the input stream into lines, whatever the chunking.
#include "platform/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the input in pieces of chunkSize bytes, the last one shorter, and drains every complete
// line after each piece. A line split across pieces appears only once its line feed has arrived.
std::vector<std::string> splitInChunks(const std::string& input, std::size_t chunkSize) {
    orvik::mcp::LineSplitter splitter;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < input.size(); i += chunkSize) {
        splitter.append(std::string_view(input).substr(i, chunkSize));
        while (auto line = splitter.nextLine()) lines.push_back(*line);
    }
    return lines;
}

TEST(LineSplitter, CutsOnlyAtLineFeedsWhateverTheChunking) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"plain lines", "a\nbc\n", {"a", "bc"}},
        {"carriage return kept", "{\"x\":1}\r\n", {"{\"x\":1}\r"}},
        {"blanks kept", "  \n \r\n", {"  ", " \r"}},
        {"empty lines skipped", "\n\n\na\n\n", {"a"}},
        {"unterminated tail never returned", "a\nrest", {"a"}},
        {"long line", std::string(200000, 'x') + "\n", {std::string(200000, 'x')}},
    };
    for (const auto& c : cases) {
        // With size 1 every line is cut at each byte. 1 << 20 exceeds every input, including the
        // 200000-byte line, so that input arrives in one piece.
        for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            EXPECT_EQ(splitInChunks(c.input, chunk), c.expected);
        }
    }
}

}  // namespace
