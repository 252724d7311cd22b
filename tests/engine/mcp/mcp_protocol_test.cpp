#include "engine/mcp/mcp_protocol.h"

#include <gtest/gtest.h>

namespace tessaron::engine::mcp {
namespace {

using nlohmann::json;

json meta(const std::string &version) {
    return {{"io.modelcontextprotocol/protocolVersion", version},
            {"io.modelcontextprotocol/clientInfo", {{"name", "claude-code"}, {"version", "2.1.348"}}},
            {"io.modelcontextprotocol/clientCapabilities", json::object()}};
}

json ask(McpProtocol &p, const json &message) {
    const Step step = p.handle(message.dump());
    return step.reply ? *step.reply : json();
}

TEST(McpProtocol, StatelessEraDiscoversAndCarriesTheVersionInEachRequest) {
    McpProtocol p;
    const json discovered = ask(p, {{"jsonrpc", "2.0"},
                                    {"id", "probe"},
                                    {"method", "server/discover"},
                                    {"params", {{"_meta", meta("2026-07-28")}}}});
    EXPECT_EQ(discovered["result"]["supportedVersions"][0], "2026-07-28");
    EXPECT_EQ(discovered["result"]["_meta"]["io.modelcontextprotocol/serverInfo"]["name"], "tessaron");
    EXPECT_TRUE(discovered["result"]["capabilities"].contains("tools"));
    EXPECT_EQ(discovered["result"]["resultType"], "complete");
    EXPECT_EQ(p.clientName(), "claude-code");

    const json listed = ask(p, {{"jsonrpc", "2.0"},
                                {"id", 0},
                                {"method", "tools/list"},
                                {"params", {{"_meta", meta("2026-07-28")}}}});
    EXPECT_EQ(listed["result"]["tools"].size(), 20u);
    EXPECT_EQ(listed["result"]["resultType"], "complete");

    const json refused = ask(p, {{"jsonrpc", "2.0"},
                                 {"id", 1},
                                 {"method", "tools/list"},
                                 {"params", {{"_meta", meta("2099-01-01")}}}});
    EXPECT_EQ(refused["error"]["code"], rpc::unsupportedVersion);
    EXPECT_EQ(refused["error"]["data"]["requested"], "2099-01-01");
    EXPECT_EQ(refused["error"]["data"]["supported"][0], "2026-07-28");
}

TEST(McpProtocol, HandshakeEchoesASupportedVersionElseAnswersOurNewest) {
    const std::pair<json, std::string> cases[] = {
        {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"},
        {"2023-01-01", "2025-11-25"}, {"2026-07-28", "2025-11-25"}, {42, "2025-11-25"},
    };
    for (const auto &[asked, answered] : cases) {
        McpProtocol p;
        const json r = ask(p, {{"jsonrpc", "2.0"},
                               {"id", 0},
                               {"method", "initialize"},
                               {"params",
                                {{"protocolVersion", asked},
                                 {"capabilities", json::object()},
                                 {"clientInfo", {{"name", "codex-mcp-client"}, {"version", "0.1"}}}}}});
        EXPECT_EQ(r["result"]["protocolVersion"], answered) << asked;
        EXPECT_FALSE(r["result"].contains("resultType"));
        EXPECT_EQ(p.clientName(), "codex-mcp-client");
    }
}

TEST(McpProtocol, MalformedRequestsGetJsonRpcErrorsAndNotificationsNoAnswer) {
    struct Case {
        std::string line;
        int code; // 0: no answer
    };
    const Case cases[] = {
        {"{not json", rpc::parseError},
        {"[1,2]", rpc::invalidRequest},
        {R"({"jsonrpc":"2.0","id":1})", rpc::invalidRequest},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", rpc::invalidRequest},
        {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})", rpc::invalidRequest},
        {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", rpc::methodNotFound},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})", rpc::invalidParams},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{}})", rpc::invalidParams},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_code"}})",
         rpc::invalidParams},
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_node","arguments":[1]}})",
         rpc::invalidParams},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 0},
        {R"({"jsonrpc":"2.0","method":"notifications/whatever"})", 0},
        {R"({"jsonrpc":"2.0","id":7,"result":{}})", 0},
    };
    for (const auto &c : cases) {
        McpProtocol p;
        const Step step = p.handle(c.line);
        EXPECT_FALSE(step.call) << c.line;
        if (c.code == 0) {
            EXPECT_FALSE(step.reply) << c.line;
        } else {
            ASSERT_TRUE(step.reply) << c.line;
            EXPECT_EQ((*step.reply)["error"]["code"], c.code) << c.line;
        }
    }
}

TEST(McpProtocol, AToolCallPassesItsChecksOrAnswersAToolError) {
    McpProtocol p;
    Step ok = p.handle(R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"get_node",)"
                       R"("arguments":{"nodeId":"1:2","depth":2},"_meta":{"progressToken":"t1"}}})");
    ASSERT_TRUE(ok.call);
    EXPECT_FALSE(ok.reply);
    EXPECT_EQ(ok.call->tool, "get_node");
    EXPECT_EQ(ok.call->args["depth"], 2);
    EXPECT_EQ(*ok.call->progressToken, "t1");

    Step bad = p.handle(R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"get_node",)"
                        R"("arguments":{"nodeId":"1:2","depth":6}}})");
    EXPECT_FALSE(bad.call);
    ASSERT_TRUE(bad.reply);
    EXPECT_EQ((*bad.reply)["result"]["isError"], true);
    EXPECT_EQ((*bad.reply)["result"]["content"][0]["text"], "The argument \"depth\" must be at most 5.");

    Step cancel =
        p.handle(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"a"}})");
    ASSERT_TRUE(cancel.cancelled);
    EXPECT_EQ(*cancel.cancelled, "a");
}

TEST(McpProtocol, ResultsCarryTextAndStructuredContentAndPngsAsImages) {
    const ToolCall text{1, "get_selection", json::object(), std::nullopt, false};
    const json r = McpProtocol::success(text, {{"nodes", json::array()}});
    EXPECT_EQ(r["result"]["structuredContent"], (json{{"nodes", json::array()}}));
    EXPECT_EQ(json::parse(r["result"]["content"][0]["text"].get<std::string>()),
              r["result"]["structuredContent"]);

    const ToolCall png{2, "export_png", json::object(), std::nullopt, true};
    const json i = McpProtocol::success(png, {{"base64", "iVBO"}, {"mimeType", "image/png"}, {"width", 3}});
    EXPECT_EQ(i["result"]["content"][0]["type"], "image");
    EXPECT_EQ(i["result"]["content"][0]["data"], "iVBO");
    EXPECT_FALSE(i["result"]["structuredContent"].contains("base64"));
    EXPECT_EQ(i["result"]["resultType"], "complete");

    const json e = McpProtocol::failure(text, "Open the plugin.");
    EXPECT_EQ(e["result"]["isError"], true);
    EXPECT_EQ(e["result"]["content"][0]["text"], "Open the plugin.");
}

} // namespace
} // namespace tessaron::engine::mcp
