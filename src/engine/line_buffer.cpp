#include "engine/line_buffer.h"

namespace tessaron::engine {

void LineBuffer::feed(std::string_view bytes, const std::function<void(std::string_view)> &line,
                      const std::function<void()> &oversized) {
    while (!bytes.empty()) {
        const auto nl = bytes.find('\n');
        const auto piece = bytes.substr(0, nl);
        if (!skipping_) {
            if (partial_.size() + piece.size() > limit_) {
                partial_.clear();
                partial_.shrink_to_fit();
                skipping_ = true;
                oversized();
            } else if (nl != std::string_view::npos && partial_.empty()) {
                line(piece); // the common case: no copy
            } else {
                partial_.append(piece);
                if (nl != std::string_view::npos) {
                    std::string done;
                    done.swap(partial_);
                    line(done);
                }
            }
        }
        if (nl == std::string_view::npos)
            return;
        skipping_ = false;
        bytes.remove_prefix(nl + 1);
    }
}

} // namespace tessaron::engine
