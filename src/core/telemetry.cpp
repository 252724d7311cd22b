#include "core/telemetry.h"

#include <algorithm>
#include <array>

namespace tessaron::Telemetry {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool isPlainVersion(std::string_view version) {
    int numbers = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        while (i < version.size() && isDigit(version[i]))
            ++i;
        if (i == start)
            return false;
        ++numbers;
        if (i == version.size())
            return numbers == 3;
        if (version[i] != '.' || numbers == 3)
            return false;
        ++i;
    }
}

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || isDigit(c) || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

std::string imageURL(std::string_view origin, std::string_view version, std::string_view id) {
    std::string url(origin);
    url += imagePath;
    url += "?v=";
    url += percentEncode(std::string("app-") + std::string(version));
    url += "&i=";
    url += percentEncode(id);
    return url;
}

nlohmann::json baseProperties(const EventFacts &facts) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(facts.now.time_since_epoch()).count();
    nlohmann::json properties = {
        {"distinct_id", facts.id},
        {"time", static_cast<std::int64_t>(millis)},
        {"$insert_id", facts.insertID},
        {"product", "tessaron"},
        {"os", "macOS " + std::to_string(facts.osMajor)},
    };
    if (isPlainVersion(facts.version))
        properties["app_version"] = facts.version;
    return properties;
}

std::string document(std::string_view event, const nlohmann::json &properties) {
    nlohmann::json doc = nlohmann::json::array({{{"event", event}, {"properties", properties}}});
    return doc.dump();
}

HttpRequest trackRequest(std::string_view trackURL, std::string_view event,
                         const nlohmann::json &properties) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(trackURL);
    request.headers = {{"content-type", "application/json"}};
    request.timeout = requestTimeout;
    try {
        request.body = document(event, properties);
    } catch (const nlohmann::json::exception &) {
        // Text that is not valid UTF-8 cannot be serialised; the request then goes out without a body.
    }
    return request;
}

HttpRequest appLaunchedRequest(std::string_view trackURL, const EventFacts &facts) {
    return trackRequest(trackURL, "app_launched", baseProperties(facts));
}

HttpRequest setupStageRequest(std::string_view trackURL, std::string_view stage, bool aiFound, bool aiSkipped,
                              const EventFacts &facts) {
    auto properties = baseProperties(facts);
    properties["stage"] = stage;
    properties["ai_found"] = aiFound;
    properties["ai_skipped"] = aiSkipped;
    return trackRequest(trackURL, "setup_stage", properties);
}

bool environmentSwitchesOff(std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && blank(value.back()))
        value.remove_suffix(1);
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    static constexpr std::array<std::string_view, 4> offWords{"0", "false", "off", "no"};
    return std::find(offWords.begin(), offWords.end(), lower) != offWords.end();
}

bool configSwitchesOff(std::string_view configText) {
    auto config = nlohmann::json::parse(configText, nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return false;
    auto telemetry = config.find("telemetry");
    return telemetry != config.end() && telemetry->is_boolean() && !telemetry->get<bool>();
}

} // namespace tessaron::Telemetry
