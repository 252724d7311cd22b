#include "engine/stale_temporaries.h"

#include "services/atomic_file.h"

namespace tessaron::engine {

void removeStaleTemporaries(const std::filesystem::path &file) {
    // What an interrupted writeFileAtomically left beside `file` (and beside its neighbours): only
    // temporaries whose writer is gone, so a run that is writing at this moment keeps its own.
    tessaron::removeStaleTemporaries(file.parent_path());
}

} // namespace tessaron::engine
