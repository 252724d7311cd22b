#pragma once

namespace tessaron {

// `tessaron engine ARGS…` runs the engine (<resource dir>/bin/tessaron ARGS…) in this process's place.
// From an AppImage, the engine sits in a mount point that changes at every start, so the command line the
// engine registers with the agents and the relay service is the AppImage file itself followed by "engine"
// (engine/engine_location.h); this is where it lands. Returns only when the engine cannot be started.
int dispatchToEngine(int argc, char **argv);

} // namespace tessaron
