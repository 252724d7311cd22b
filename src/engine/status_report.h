#pragma once

// The report of `status`, read from this computer: files, the agents' settings, the Figma client's desktop
// entry and processes, and one question to the relay. Never starts a program, writes nothing, never
// fails: a fact it cannot read becomes the step state that says so.

#include "engine/engine_report.h"
#include "engine/relay_query.h"

namespace tessaron::engine {

EngineReport statusReport();
// The same with the relay's answer given (setup asks once it has started the relay).
EngineReport statusReport(const RelayAnswer &relay);

} // namespace tessaron::engine
