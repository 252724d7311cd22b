#include "engine/mcp/tool_catalog.h"

#include "engine/mcp/tools_json.h"

namespace tessaron::engine::mcp {

const ToolCatalog &ToolCatalog::instance() {
    static const ToolCatalog catalog;
    return catalog;
}

ToolCatalog::ToolCatalog() : listed_(nlohmann::json::array()) {
    for (const auto &tool : nlohmann::json::parse(toolsJson)) {
        tools_.push_back(
            {tool.at("name").get<std::string>(), tool.at("inputSchema"), tool.value("needsFigma", false)});
        nlohmann::json listed = tool;
        listed.erase("needsFigma"); // ours, not the protocol's
        listed_.push_back(std::move(listed));
    }
}

const ToolInfo *ToolCatalog::find(const std::string &name) const {
    for (const auto &tool : tools_)
        if (tool.name == name)
            return &tool;
    return nullptr;
}

} // namespace tessaron::engine::mcp
