// Cuts a byte stream into lines at line feeds.
#include "platform/line_splitter.hpp"

namespace orvik::mcp {

void LineSplitter::append(std::string_view bytes) {
    // Drop what was handed out before growing, so a long session never keeps
    // its whole history.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        scanned_ -= consumed_;
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineSplitter::nextLine() {
    for (;;) {
        std::size_t end = buffer_.find('\n', scanned_);
        if (end == std::string::npos) {
            scanned_ = buffer_.size();
            return std::nullopt;
        }
        std::size_t begin = consumed_;
        consumed_ = scanned_ = end + 1;
        if (end > begin) return buffer_.substr(begin, end - begin);
    }
}

}  // namespace orvik::mcp
