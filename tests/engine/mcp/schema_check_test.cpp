#include "engine/mcp/schema_check.h"

#include <gtest/gtest.h>

#include "engine/mcp/tool_catalog.h"

namespace tessaron::engine::mcp {
namespace {

using nlohmann::json;

TEST(SchemaCheck, EachRuleTheToolListUsesNamesTheArgument) {
    const json schema = json::parse(R"({"type":"object","additionalProperties":false,"required":["id"],
        "properties":{"id":{"type":"string","minLength":1,"maxLength":3},
                      "n":{"type":"integer","minimum":1,"maximum":5},
                      "w":{"type":"number","exclusiveMinimum":0},
                      "mode":{"type":"string","enum":["a","b"]},
                      "color":{"type":"string","pattern":"^#[0-9a-f]{6}$"},
                      "list":{"type":"array","minItems":1,"maxItems":2,"items":{"type":"object","required":["x"],
                              "properties":{"x":{"type":"boolean"}}}}}})");
    const std::pair<json, const char *> cases[] = {
        {{{"id", "ab"}}, nullptr},
        {{{"id", "ab"}, {"n", 5}, {"w", 0.5}, {"mode", "b"}, {"color", "#00ff00"}, {"list", {{{"x", true}}}}},
         nullptr},
        {{{"id", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97"}}, nullptr}, // three characters, nine bytes
        {{{"id", "ab"}, {"n", 2.0}}, nullptr},
        {json::object(), "The argument \"id\" is missing."},
        {{{"id", 3}}, "The argument \"id\" must be a string."},
        {{{"id", ""}}, "The argument \"id\" must not be empty."},
        {{{"id", "abcd"}}, "The argument \"id\" must have at most 3 characters."},
        {{{"id", "a"}, {"n", 0}}, "The argument \"n\" must be at least 1."},
        {{{"id", "a"}, {"n", 2.5}}, "The argument \"n\" must be an integer."},
        {{{"id", "a"}, {"w", 0}}, "The argument \"w\" must be more than 0."},
        {{{"id", "a"}, {"mode", "c"}}, "The argument \"mode\" must be one of \"a\", \"b\"."},
        {{{"id", "a"}, {"color", "red"}}, "The argument \"color\" does not have the expected form."},
        {{{"id", "a"}, {"list", json::array()}}, "The argument \"list\" must have at least 1 item."},
        {{{"id", "a"}, {"list", {{{"x", true}}, {{"x", true}}, {{"x", true}}}}},
         "The argument \"list\" must have at most 2 items."},
        {{{"id", "a"}, {"list", {json::object()}}}, "The argument \"list[0].x\" is missing."},
        {{{"id", "a"}, {"list", {{{"x", 1}}}}}, "The argument \"list[0].x\" must be true or false."},
        {{{"id", "a"}, {"other", 1}},
         "There is no argument \"other\"; the arguments are: color, id, list, mode, n, w."},
    };
    for (const auto &[args, sentence] : cases) {
        const auto problem = checkArguments(schema, args);
        if (!sentence)
            EXPECT_FALSE(problem) << args.dump() << ": " << *problem;
        else
            EXPECT_EQ(problem.value_or("(none)"), sentence) << args.dump();
    }
}

TEST(SchemaCheck, EveryToolAcceptsItsOwnDefaultsAndRefusesAStrayArgument) {
    for (const auto &tool : ToolCatalog::instance().listed()) {
        const auto &schema = tool["inputSchema"];
        json args = json::object();
        const json properties = schema.value("properties", json::object());
        for (const auto &[name, property] : properties.items())
            if (property.contains("default"))
                args[name] = property["default"];
        const bool needsArgs = schema.contains("required") && !schema["required"].empty();
        if (!needsArgs) {
            EXPECT_FALSE(checkArguments(schema, args)) << tool["name"];
        }
        args["surely_not_an_argument"] = 1;
        EXPECT_TRUE(checkArguments(schema, args)) << tool["name"];
    }
}

} // namespace
} // namespace tessaron::engine::mcp
