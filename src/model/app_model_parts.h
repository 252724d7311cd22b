#pragma once

// The model's collaborators, kept out of the public header.
#include <memory>
#include <optional>

#include "model/app_model.h"

namespace tessaron {

struct AppModel::Collaborators {
    std::unique_ptr<Engine> engine;
    PluginOpener opener;
    std::shared_ptr<LoginItem> login;
    Preferences defaults;
    std::optional<UpdateChecker> updates;
    std::optional<LaunchPing> launchPing;
    std::optional<SetupTelemetry> setupTelemetry;
    AppModelPlatform platform;
};

} // namespace tessaron
