#include "engine/stale_temporaries.h"

#include <string>

namespace tessaron::engine {

void removeStaleTemporaries(const std::filesystem::path &file) {
    const std::string prefix = "." + file.filename().string() + ".";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(file.parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

} // namespace tessaron::engine
