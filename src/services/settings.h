#pragma once

// Every web address, environment variable, file name and preference key the app uses, in one place.

#include <QString>
#include <QUrl>

namespace tessaron::Settings {

// Environment variables.
inline constexpr char socketEnv[] = "TESSARON_SOCKET";                    // command socket path
inline constexpr char cliEnv[] = "TESSARON_CLI";                          // engine program
inline constexpr char telemetryEnv[] = "TESSARON_TELEMETRY";              // switches telemetry off
inline constexpr char telemetryOriginEnv[] = "TESSARON_TELEMETRY_ORIGIN"; // replaces the telemetry origin
inline constexpr char releasesUrlEnv[] = "TESSARON_RELEASES_URL";         // replaces the latest-release URL
inline constexpr char figmaAppEnv[] = "TESSARON_FIGMA_APP";               // desktop-entry id of the Figma app

// Web endpoints.
inline constexpr char telemetryOriginDefault[] = "https://telemetry.tessaron.app";
inline constexpr char releasesUrlDefault[] = "https://api.github.com/repos/tessaron/tessaron/releases/latest";

// Web pages opened for the user.
inline constexpr char downloadPage[] = "https://tessaron.app/download";
inline constexpr char figmaDownloadPage[] = "https://www.figma.com/downloads/";
inline constexpr char claudeCodePage[] = "https://www.anthropic.com/claude-code";
inline constexpr char codexPage[] = "https://github.com/openai/codex";

// Files in the folder ".tessaron" of the home directory.
inline constexpr char homeFolder[] = ".tessaron";
inline constexpr char socketFile[] = "app.sock";
inline constexpr char configFile[] = "config.json";
inline constexpr char agentPathsFile[] = "agent-paths.json";

// The preferences store: application name (file ~/.config/tessaron/tessaron.conf), the preview store,
// and the keys.
inline constexpr char preferencesName[] = "tessaron";
inline constexpr char previewSuite[] = "tessaron.preview";
inline constexpr char accessSkippedKey[] = "accessSkipped";
inline constexpr char pluginSeenKey[] = "pluginSeen";
inline constexpr char openSkippedKey[] = "openSkipped";
inline constexpr char firstCallSeenKey[] = "firstCallSeen";
inline constexpr char launchPingIDKey[] = "launchPingID";

// The telemetry origin without a trailing slash: TESSARON_TELEMETRY_ORIGIN when set and not empty,
// else the default. Read afresh on every call.
QString telemetryOrigin();

// The latest-release resource: TESSARON_RELEASES_URL when set and not empty, else the default.
QUrl releasesURL();

} // namespace tessaron::Settings
