#pragma once

#include "core/snapshot.h"

#include <nlohmann/json.hpp>

namespace tessaron::inspect {

// Everything the application derives from `snapshot`, as one JSON object whose members keep a fixed order.
// Texts follow the interface language in effect.
nlohmann::ordered_json describe(const Snapshot &snapshot);

} // namespace tessaron::inspect
