#pragma once

// Checks a tool's arguments against its input schema. Covers the part of JSON Schema the tool list uses
// (type, properties, required, additionalProperties, enum, minimum/maximum/exclusiveMinimum,
// minLength/maxLength, pattern, items, minItems/maxItems).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaron::engine::mcp {

// Nothing when `value` fits `schema`; else one sentence naming the first argument that does not, e.g.
// "The argument \"depth\" must be at most 5."
std::optional<std::string> checkArguments(const nlohmann::json &schema, const nlohmann::json &value);

} // namespace tessaron::engine::mcp
