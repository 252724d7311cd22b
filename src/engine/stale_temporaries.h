#pragma once

#include <filesystem>

namespace tessaron::engine {

// Removes what an interrupted atomic write beside `file` (services/atomic_file) can leave: the temporary
// files ".<name>.tessaron-tmp.<pid>.XXXXXX" of writers that are gone. The file itself is always whole; only
// these can be left behind when a process is killed between creating a temporary file and renaming it.
// Nothing but our own temporaries is touched (the folder may be shared, like ~/.config/autostart), and
// never one whose writer still runs. Errors are ignored.
void removeStaleTemporaries(const std::filesystem::path &file);

} // namespace tessaron::engine
