#pragma once

#include <filesystem>

namespace tessaron::engine {

// Removes what an interrupted atomic write of `file` (services/atomic_file) can leave beside it: the
// temporary files ".<name>.XXXXXX". The file itself is always whole; only these can be left behind when
// the process is killed between creating the temporary file and renaming it. Only temporaries of this
// one name are touched (the folder may be shared, like ~/.config/autostart). Errors are ignored.
void removeStaleTemporaries(const std::filesystem::path &file);

} // namespace tessaron::engine
