#pragma once

// Reading files that other programs own (the agents' settings, our own state files) without ever
// blocking or loading something absurd: a named pipe, a device or a folder in the file's place is a
// problem to report, not a read that hangs.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessaron::engine {

struct FileRead {
    enum class Result { ok, missing, notAFile, unreadable, tooLarge };
    Result result = Result::missing;
    std::string content;

    bool ok() const { return result == Result::ok; }
};

// The whole content of the regular file at `path` (following links) when it holds at most `maxBytes`.
FileRead readFileSafely(const std::filesystem::path &path, std::size_t maxBytes);

// The same file handed to `piece` as it is read, a buffer at a time, for files too large to hold whole
// every few seconds. `piece` returns false when it has seen enough. Results as above (`ok` also when
// `piece` stopped early).
FileRead::Result readFileInPieces(const std::filesystem::path &path, std::size_t maxBytes,
                                  const std::function<bool(std::string_view)> &piece);

// True when `path` is an existing regular file (after links) that this user may execute.
bool isExecutableFile(const std::filesystem::path &path);

// The program `name` as a shell would find it: a name with a slash is taken as it is; otherwise the
// first folder of $PATH holding an executable file of that name. Empty when none does.
std::filesystem::path findOnPath(const std::string &name);

} // namespace tessaron::engine
