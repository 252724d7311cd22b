// The preview model: a made-up snapshot over inert collaborators, for rendering views.
#include "model/app_model.h"
#include "services/null_engine.h"

namespace tessaron {

std::unique_ptr<AppModel> AppModel::preview(const Snapshot &snapshot, std::shared_ptr<Desktop> desktop) {
    PluginOpener opener{std::make_shared<NullMenu>(false, true), 12.0, 0.25, {QStringLiteral("Tessaron")}};
    AppModelPlatform platform{desktop ? std::move(desktop) : std::make_shared<NullDesktop>(),
                              std::make_shared<NullFigmaApp>(true, false),
                              std::make_shared<NullGate>(false),
                              SystemFactsSource{},
                              {}};
    auto model = std::make_unique<AppModel>(std::make_unique<NullEngine>(), std::move(opener),
                                            std::make_shared<NullLogin>(), Preferences::preview(),
                                            std::nullopt, std::nullopt, std::nullopt, std::move(platform));
    model->editSnapshot([&](Snapshot &s) { s = snapshot; });
    return model;
}

} // namespace tessaron
