#include "engine/agent_configs.h"
#include "engine/file_read.h"

namespace tessaron::engine {

ServerEntry readServerEntry(const std::filesystem::path &file, std::size_t limit,
                            ServerEntry (*parse)(std::string_view text)) {
    const FileRead read = readFileSafely(file, limit);
    if (read.result == FileRead::Result::missing)
        return {};
    if (!read.ok()) {
        ServerEntry entry;
        entry.found = ServerEntry::Found::unreadable;
        return entry;
    }
    return parse(read.content);
}

} // namespace tessaron::engine
