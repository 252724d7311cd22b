#pragma once

// Splits a byte stream into newline-terminated lines, holding at most `limit` bytes of an unfinished
// line. A longer line is dropped whole and reported once as oversized.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessaron::engine {

class LineBuffer {
  public:
    explicit LineBuffer(std::size_t limit) : limit_(limit) {}

    // Calls `line` for each complete line (without its newline; a trailing '\r' is kept) and
    // `oversized` for each line that passed the limit.
    void feed(std::string_view bytes, const std::function<void(std::string_view)> &line,
              const std::function<void()> &oversized);

    std::size_t pending() const { return partial_.size(); }

  private:
    std::size_t limit_;
    std::string partial_;
    bool skipping_ = false;
};

} // namespace tessaron::engine
