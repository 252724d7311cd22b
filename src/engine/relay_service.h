#pragma once

// The relay as a per-user service, so that it runs whenever the user is logged in:
// - where a user systemd answers (and runs for this home): the unit
//   $XDG_CONFIG_HOME/systemd/user/tessaron-relay.service, Restart=on-failure, enabled and started;
// - elsewhere: the autostart entry $XDG_CONFIG_HOME/autostart/tessaron-relay.desktop for the next login,
//   and a detached `tessaron relay` now.
// The relay holds ~/.tessaron/relay.lock and exits at once when another one runs, so a second start is
// harmless.

#include <filesystem>
#include <string>

#include "engine/engine_location.h"

namespace tessaron::engine {

std::filesystem::path relayUnitFile();
std::filesystem::path relayAutostartFile();

// The files' content for this engine.
std::string relayUnitText(const EngineCommand &engine);
std::string relayAutostartText(const EngineCommand &engine);

enum class ServiceState { missing, stale, installed };
// Installed when either file holds exactly what this engine would write.
ServiceState relayServiceState(const EngineCommand &engine);

struct ServiceSetup {
    bool saved = false;   // the unit or the autostart entry is in place
    bool running = false; // a relay answers
    bool systemd = false; // which way it went
};
// Writes the unit (or the autostart entry), then makes sure a relay runs, waiting a few seconds for it to
// answer. Never throws.
ServiceSetup installRelayService(const EngineCommand &engine);

} // namespace tessaron::engine
