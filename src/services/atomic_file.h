#pragma once

#include <filesystem>
#include <string_view>

namespace tessaron {

// Replaces `file` as a whole with `content`: written to a temporary file in the same folder, flushed
// to disk, then renamed over the old one, so a reader sees the old or the new content, never a part.
// The folder must exist. Throws std::system_error; the old file stays as it was.
void writeFileAtomically(const std::filesystem::path &file, std::string_view content);

} // namespace tessaron
