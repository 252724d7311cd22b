#pragma once

// The few flags the engine's commands take: each known flag at most once, nothing else.

#include <optional>
#include <set>
#include <string>

#include "engine/commands.h"

namespace tessaron::engine {

// The flags given, or nothing after printing a usage error (the caller returns 2).
std::optional<std::set<std::string>> parseFlags(const std::string &command, const Arguments &args,
                                                const std::set<std::string> &known);

} // namespace tessaron::engine
