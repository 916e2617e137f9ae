// Cuts a byte stream into lines at line feeds, and only there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik::mcp {

// Pure framing: bytes in, complete lines out. A line keeps everything but its
// line feed (a carriage return stays), empty lines are skipped, and a line has
// no length limit. Bytes after the last line feed wait for more input; at the
// end of input they are simply never returned. Not thread-safe.
class LineSplitter {
public:
    void append(std::string_view bytes);
    std::optional<std::string> nextLine();

private:
    std::string buffer_;
    std::size_t consumed_ = 0;  // bytes of buffer_ already handed out
    std::size_t scanned_ = 0;   // bytes of buffer_ known to hold no line feed
};

}  // namespace orvik::mcp
