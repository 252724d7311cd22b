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
void writeFileAtomically(const std::filesystem::path &file, std::string_view content,
                         std::optional<mode_t> mode = std::nullopt);

} // namespace tessaron
