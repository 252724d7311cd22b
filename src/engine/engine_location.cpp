#include "engine/engine_location.h"

#include <cstdlib>

#include "engine/engine_paths.h"

namespace tessaron::engine {

std::vector<std::string> EngineCommand::line(const std::string &command) const {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), leadingArgs.begin(), leadingArgs.end());
    words.push_back(command);
    return words;
}

EngineCommand stableEngine() {
    const std::filesystem::path self = paths::self();
    const char *image = std::getenv("APPIMAGE");
    const char *mount = std::getenv("APPDIR");
    if (image && *image && mount && *mount && std::filesystem::path(image).is_absolute()) {
        std::string dir = std::filesystem::path(mount).lexically_normal().string();
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        const std::string exe = self.lexically_normal().string();
        if (exe.size() > dir.size() && exe.compare(0, dir.size(), dir) == 0 && exe[dir.size()] == '/')
            return {image, {"engine"}};
    }
    return {self, {}};
}

} // namespace tessaron::engine
