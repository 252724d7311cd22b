#include "core/snapshot.h"

namespace tessaron {

std::string_view SetupStage::telemetryName() const {
    switch (value_) {
    case checking:
        return "checking";
    case engineProblem:
        return "engine_problem";
    case installFigma:
        return "install_figma";
    case connectAI:
        return "connect_ai";
    case addToFigma:
        return "add_to_figma";
    case allowOpening:
        return "allow_opening";
    case openInFigma:
        return "open_in_figma";
    case done:
        return "done";
    }
    return "checking";
}

std::string_view SetupStage::caseName() const {
    switch (value_) {
    case checking:
        return "checking";
    case engineProblem:
        return "engineProblem";
    case installFigma:
        return "installFigma";
    case connectAI:
        return "connectAI";
    case addToFigma:
        return "addToFigma";
    case allowOpening:
        return "allowOpening";
    case openInFigma:
        return "openInFigma";
    case done:
        return "done";
    }
    return "checking";
}

} // namespace tessaron
