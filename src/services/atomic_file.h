#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace tessaron {

// Replaces `file` as a whole with `content`: written to a temporary file in the same folder, flushed
// to disk, then renamed over the old one, so a reader sees the old or the new content, never a part.
// The folder must exist. Throws std::system_error; the old file stays as it was. The new file gets `mode`
// when given (a secret: 0600 from the first byte), else the usual mode of a new file.
//
// The temporary file is named ".<name>.tessaron-tmp.<pid>.XXXXXX": hidden, without the target's
// extension (a desktop never takes it for an entry), and recognisable with the writer's process id, so
// that a later start can remove what a writer killed half-way left behind.
void writeFileAtomically(const std::filesystem::path &file, std::string_view content,
                         std::optional<mode_t> mode = std::nullopt);

// Removes the temporary files of writeFileAtomically in `folder` whose writer is gone (its process no
// longer exists, or the file is older than ten minutes). Yields how many it removed; never throws.
int removeStaleTemporaries(const std::filesystem::path &folder);

} // namespace tessaron
