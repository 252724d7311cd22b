#pragma once

// The tools the MCP server offers, read once from the list compiled into the program.

#include <string>

#include <nlohmann/json.hpp>

namespace tessaron::engine::mcp {

struct ToolInfo {
    std::string name;
    nlohmann::json inputSchema;
    bool needsFigma = false;
};

class ToolCatalog {
  public:
    static const ToolCatalog &instance();

    // The "tools" array of a tools/list result: every tool as the protocol describes it.
    const nlohmann::json &listed() const { return listed_; }
    // Nothing when no tool has that name.
    const ToolInfo *find(const std::string &name) const;

  private:
    ToolCatalog();
    nlohmann::json listed_;
    std::vector<ToolInfo> tools_;
};

} // namespace tessaron::engine::mcp
