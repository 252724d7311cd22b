#pragma once

#include "core/http_request.h"

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaron::Telemetry {

inline constexpr std::chrono::milliseconds requestTimeout{15000};

// Paths below the telemetry origin.
inline constexpr char imagePath[] = "/p.gif";
inline constexpr char trackPath[] = "/mp/track";

// The facts every event carries.
struct EventFacts {
    std::string version;
    std::string id;
    std::chrono::system_clock::time_point now;
    int osMajor = 0;
    std::string insertID;
};

// True when the whole text matches ^\d+\.\d+\.\d+$ (ASCII digits).
bool isPlainVersion(std::string_view version);

// Percent-encodes a URL query component: everything except A-Z a-z 0-9 - . _ ~ is written as %XX.
std::string percentEncode(std::string_view text);

// The image request's address: origin + "/p.gif?v=app-<version>&i=<id>", both values percent-encoded.
std::string imageURL(std::string_view origin, std::string_view version, std::string_view id);

// The property object shared by every event: distinct_id, time (ms since 1970), $insert_id, product,
// os ("macOS <major>"), and app_version only for a plain x.y.z version.
nlohmann::json baseProperties(const EventFacts &facts);

// [{"event": <event>, "properties": <properties>}], compact.
std::string document(std::string_view event, const nlohmann::json &properties);

// POST <trackURL> with content-type application/json and the document as body (no body when the
// document cannot be serialised, e.g. invalid UTF-8 in a value).
HttpRequest trackRequest(std::string_view trackURL, std::string_view event, const nlohmann::json &properties);

// The "app_launched" event request.
HttpRequest appLaunchedRequest(std::string_view trackURL, const EventFacts &facts);

// The "setup_stage" event request; `stage` is the stage's telemetry name ("connect_ai", ...).
HttpRequest setupStageRequest(std::string_view trackURL, std::string_view stage, bool aiFound, bool aiSkipped,
                              const EventFacts &facts);

// The consent rule's two readings. The environment value switches telemetry off when, stripped of
// blanks and tabs and lower-cased, it is "0", "false", "off" or "no". The config file switches it off
// when it is a JSON object whose "telemetry" member is the boolean false; anything else (numbers,
// strings, null, text that is not JSON) leaves telemetry on.
bool environmentSwitchesOff(std::string_view value);
bool configSwitchesOff(std::string_view configText);

} // namespace tessaron::Telemetry
