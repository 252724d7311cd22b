#pragma once

// Where the engine, the relay and the MCP server keep and find their files. Every path below the home
// folder follows $HOME (so tests can run in a temporary one).

#include <array>
#include <cstdint>
#include <filesystem>

namespace tessaron::engine::paths {

// $HOME when set and not empty, else the password database's home of the current user.
std::filesystem::path home();

std::filesystem::path dataDir();         // ~/.tessaron (mode 0700)
std::filesystem::path relaySocket();     // ~/.tessaron/relay.sock (0600): MCP servers, status and doctor
std::filesystem::path relayLock();       // ~/.tessaron/relay.lock: held by the one running relay
std::filesystem::path relayState();      // ~/.tessaron/relay-state.json: what must survive a relay restart
std::filesystem::path installedPlugin(); // ~/.tessaron/plugin: the plugin files the user imports in Figma
std::filesystem::path
installToken(); // ~/.tessaron/install-token (0600): {"current":hex,"previous":hex,"issuedMs":n}
std::filesystem::path appSocket(); // TESSARON_SOCKET when set and not empty, else ~/.tessaron/app.sock

// The engine's resource folder: <resource dir>/bin/tessaron is this program, <resource dir>/plugin the
// plugin files it installs. Found from /proc/self/exe.
std::filesystem::path resourceDir();
// The running engine program (/proc/self/exe).
std::filesystem::path self();

// The loopback ports the relay tries for the plugin, in order; the plugin's manifest lists the same.
inline constexpr std::array<std::uint16_t, 3> relayPorts{38451, 38452, 38453};

} // namespace tessaron::engine::paths
