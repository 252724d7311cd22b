#pragma once

#include "core/snapshot.h"

#include <QString>

#include <vector>

namespace tessaron::gallery {

// A made-up state, named for the file it is saved in.
struct Scenario {
    QString name;
    Snapshot snapshot;
};

// Every setup stage, with the variants each panel has.
std::vector<Scenario> setupScenarios();
// The done page with and without a current file, with the agent-not-found help and the manual guide.
std::vector<Scenario> doneScenarios();
// The popover's statuses.
std::vector<Scenario> popoverScenarios();

} // namespace tessaron::gallery
