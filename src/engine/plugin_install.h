#pragma once

// The plugin files in ~/.tessaron/plugin/: copies of <resource dir>/plugin/{manifest.json,code.js,ui.html}
// with the install token, the relay's ports and the engine's version filled into ui.html. The user imports
// manifest.json once in Figma; the client reads the files from there each time the plugin runs.

#include <filesystem>

namespace tessaron::engine {

enum class PluginFiles {
    sourceMissing, // this engine's resource folder holds no plugin (a broken or partial install)
    notInstalled,  // nothing, or only part of it, in ~/.tessaron/plugin
    outdated,      // installed, but not what this engine would install now
    current,
};

PluginFiles pluginFilesState();

// Installs the files when they are not current, with a fresh token when the files being replaced carried
// the current one (an unpublished token, left by an interrupted run, is used again). Every file is
// replaced atomically, the token before the files, so an interrupted run leaves each file whole and the
// next run finishes the job. Throws std::system_error / std::filesystem::filesystem_error.
PluginFiles installPluginFiles();

} // namespace tessaron::engine
