#pragma once

// The Figma desktop client on this computer, found the way the app finds it (services/linux/
// desktop_entry and desktop_figma_app: the same entry ids, XDG folders, TryExec and process rules, checked
// against each other in tests/engine; both read the entry's text with core/desktop_entry_text), looked up
// again without Qt because `tessaron status` must not load Qt.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::engine {

struct FigmaClient {
    std::string entryId;              // "figma-linux.desktop"
    std::filesystem::path entryFile;  // where its desktop entry was found
    std::vector<std::string> command; // Exec split into words (DesktopEntryText::splitExec)
    std::filesystem::path profile;    // the folder the client creates the first time it runs

    // The entry's program with "env NAME=value …" in front of it skipped.
    std::string program() const;
};

// TESSARON_FIGMA_APP when set (".desktop" may be left off), else the known Linux clients' entry ids.
std::vector<std::string> figmaEntryIds();

// The first of those entries that is usable (an application with an Exec, not hidden, whose TryExec, if
// any, exists), looked up in XDG_DATA_HOME then XDG_DATA_DIRS.
std::optional<FigmaClient> findFigmaClient();

// Whether a process of this user runs the client's program (a scan of /proc).
bool figmaRunning(const FigmaClient &client);

// The client has run at least once on this account: its profile folder exists.
bool figmaStartedOnce(const FigmaClient &client);

} // namespace tessaron::engine
