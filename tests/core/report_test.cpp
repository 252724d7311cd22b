#include "core/l10n.h"
#include "core/report.h"

#include <gtest/gtest.h>

#include "support/lang_guard.h"
#include "support/report_printers.h"

#include <string>

namespace tessaron {
namespace {

using namespace std::string_literals;

EngineReport parsed(std::string_view data) {
    auto report = ReportParser::parse(data);
    EXPECT_TRUE(report.has_value()) << data;
    return report.value_or(EngineReport{});
}

EngineStep onlyStep(std::string_view data) {
    EngineReport report = parsed(data);
    EXPECT_EQ(report.steps.size(), 1u) << data;
    return report.steps.empty() ? EngineStep{} : report.steps.front();
}

// ---- Finding the document -------------------------------------------------------------------------

TEST(ExtractJSON, FindsTheDocumentOrGivesNothing) {
    struct Case {
        const char *name;
        std::string data;
        bool found;
    };
    const Case cases[] = {
        {"bare object", R"({"steps":[]})", true},
        {"bare array", "[]", true},
        {"white space around", " \n\t{\"a\":1}\r\n", true},
        {"progress lines before, line break after", "Checking Figma...\nChecking agents...\n{\"a\":1}\n",
         true},
        {"log text after", "{\"a\":1}\nall done", true},
        {"byte order mark", "\xEF\xBB\xBF{\"a\":1}", true},
        {"byte order mark after a progress line", "wait\n\xEF\xBB\xBF{\"a\":1}", true},
        {"NUL bytes in the progress text", "step\0one\n{\"a\":1}"s, true},
        {"multi-byte text around", "检查中…\n{\"a\":\"é\"}\n完成", true},
        {"bracket in a log line before", "[info] checking\n{\"a\":1}\n", false},
        {"two documents", "{\"a\":1}\n{\"b\":2}", false},
        {"empty", "", false},
        {"white space only", " \n\t ", false},
        {"no bracket", "engine says hello", false},
        {"closing before opening", "} then {", false},
        {"a single bracket", "{", false},
        {"top-level string", "\"hello\"", false},
        {"top-level number", "42", false},
        {"top-level true", "true", false},
        {"invalid UTF-8 before", "\xFF\xFE progress\n{\"a\":1}", false},
        {"invalid UTF-8 after", "{\"a\":1}\n\xC0\xAF", false},
        {"truncated UTF-8 after", "{\"a\":1}\xE6\x97", false},
        {"encoded surrogate before", "\xED\xA0\x80{\"a\":1}", false},
        {"invalid UTF-8 inside a string", "{\"a\":\"\xFF\"}", false},
        {"NUL inside a string", "{\"a\":\"x\0y\"}"s, false},
        {"escaped NUL inside a string", R"({"a":"x\u0000y"})", true},
        {"comment", "{\"a\":1 /* no */}", false},
        {"trailing comma", "{\"a\":1,}", false},
        {"number beyond double range", R"({"a":1e400})", false},
        {"integer beyond 64 bits", R"({"a":123456789012345678901234567890})", true},
        {"unbalanced brackets", "{[}]", false},
        {"NUL after the document", "{\"a\":1}\0 junk }"s, true},
        {"NUL inside the document", "{\"a\":\0 1}"s, false},
        {"escapes of every kind", R"({"a":"\"\\\/\b\f\n\r\t\u00e9\u20AC\uD83D\uDE00"})", true},
        {"lone first half of a surrogate pair", R"({"a":"\uD83D"})", false},
        {"lone second half of a surrogate pair", R"({"a":"\uDE00x"})", false},
        {"first half followed by no second half", R"({"a":"\uD83D\u0041"})", false},
        {"unknown escape", R"({"a":"\x41"})", false},
        {"short unicode escape", R"({"a":"\u12"})", false},
        {"overlong UTF-8 inside a string", "{\"a\":\"\xC0\xAF\"}", false},
        {"encoded surrogate inside a string", "{\"a\":\"\xED\xA0\x80\"}", false},
        {"code point beyond U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", false},
        {"raw tab inside a string", "{\"a\":\"x\ty\"}", false},
        {"numbers of every form",
         R"([0,-0,1.5,-1.5e3,2E+2,1e-400,18446744073709551616,-9223372036854775809])", true},
        {"leading zero", R"([01])", false},
        {"plus sign", R"([+1])", false},
        {"fraction without digits", R"([1.])", false},
        {"exponent without digits", R"([1e+])", false},
        {"misspelled literal", R"([tru])", false},
        {"form feed as white space", "[\f1]", false},
    };
    // The report parser reads the document with its own reader; both must accept the same texts.
    for (const Case &c : cases) {
        EXPECT_EQ(ReportParser::extractJSON(c.data).has_value(), c.found) << c.name;
        EXPECT_EQ(ReportParser::parse(c.data).has_value(), c.found) << c.name;
    }
}

TEST(ReportParser, DecodesTextAndNumbersAsJSONDoes) {
    const EngineReport report =
        parsed(R"({"currentFile":"\"\\\/\b\f\n\r\t\u00e9\u20AC\uD83D\uDE00 é","openFiles":[)"
               R"({"aiSessions":-0},{"aiSessions":18446744073709551615},{"aiSessions":-9223372036854775808},)"
               R"({"aiSessions":1e-400},{"aiSessions":25e-1},{"aiSessions":2.5e1}]})");
    EXPECT_EQ(report.currentFile, "\"\\/\b\f\n\r\t\u00e9\u20ac\U0001F600 \u00e9");
    std::vector<std::int64_t> sessions;
    for (const OpenFile &f : report.openFiles)
        sessions.push_back(f.aiSessions);
    EXPECT_EQ(sessions, (std::vector<std::int64_t>{0, 0, INT64_MIN, 0, 0, 25}));
}

TEST(ExtractJSON, ReturnsTheDocumentBetweenTheBrackets) {
    auto value = ReportParser::extractJSON("Starting\n{\"a\":[1,2],\"b\":\"x\"}\n");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, nlohmann::json::parse(R"({"a":[1,2],"b":"x"})"));
}

TEST(ExtractJSON, HostileInputGivesNothingWithoutCrashing) {
    const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
    const std::string megabyteOpen(1 << 20, '[');
    const std::string megabyteMixed = [] {
        std::string s;
        for (int i = 0; i < (1 << 19); ++i)
            s += "{]";
        return s;
    }();
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i)
            s += "{\"a\":";
        s += "1";
        s += std::string(50000, '}');
        return s;
    }();
    for (const std::string *data : {&deepArrays, &megabyteOpen, &megabyteMixed, &deepObjects}) {
        EXPECT_FALSE(ReportParser::extractJSON(*data));
        EXPECT_FALSE(ReportParser::parse(*data));
    }
}

TEST(ExtractJSON, ModerateNestingIsAccepted) {
    const std::string nested = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_TRUE(ReportParser::extractJSON(nested));
    EXPECT_TRUE(ReportParser::parse(nested));
}

// ---- The report -----------------------------------------------------------------------------------

TEST(ReportParser, ArrayIsTheStepList) {
    EngineReport report = parsed(R"([{"id":"figma","status":"installed"}])");
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].id, "figma");
    EXPECT_EQ(report.steps[0].state, StepState::ok);
    EXPECT_EQ(report.steps[0].rawState, "installed");
    EXPECT_FALSE(report.currentFile);
    EXPECT_FALSE(report.figmaRunning);
    EXPECT_TRUE(report.openFiles.empty());
    EXPECT_TRUE(report.loaded.empty());
}

TEST(ReportParser, ProgressLinesBeforeTheObject) {
    EngineReport report = parsed("Looking for Figma\nLooking for agents\n"
                                 R"({"steps":[{"id":"figma","state":"ok"}],"currentFile":"Poster"})"
                                 "\n");
    EXPECT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.currentFile, "Poster");
}

TEST(ReportParser, StepListSources) {
    struct Case {
        const char *data;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {R"({"steps":[{"id":"a"}],"checks":[{"id":"b"}]})", {"a"}},
        {R"({"steps":5,"checks":[{"id":"b"}]})", {"b"}},
        {R"({"steps":null,"checks":[{"id":"b"}]})", {"b"}},
        {R"({"steps":[],"checks":[{"id":"b"}]})", {}},
        {R"({"checks":{"id":"b"}})", {}},
        {R"({})", {}},
        // Unusable elements are dropped, the others keep their order.
        {R"({"steps":[{"id":"a"},1,"x",null,[],{"name":"b"},{"message":"no id"},{"id":"c"}]})",
         {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> ids;
        for (const EngineStep &s : parsed(c.data).steps)
            ids.push_back(s.id);
        EXPECT_EQ(ids, c.ids) << c.data;
    }
}

TEST(ReportParser, StepFields) {
    struct Case {
        const char *element;
        EngineStep expected;
    };
    const Case cases[] = {
        {R"({"id":"figma"})", {"figma", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":""})", {"", StepState::todo, "", std::nullopt, ""}},
        {R"({"step":"relay","name":"other"})", {"relay", StepState::todo, "", std::nullopt, ""}},
        {R"({"name":"plugin","result":"NEEDS-FIGMA-LAUNCH"})",
         {"plugin", StepState::todo, "", std::nullopt, "needs-figma-launch"}},
        {R"({"id":"a","state":"Failed","status":"ok"})", {"a", StepState::fail, "", std::nullopt, "failed"}},
        {R"({"id":"a","state":7,"status":"ok"})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"a","status":"Connected"})", {"a", StepState::ok, "", std::nullopt, "connected"}},
        {R"({"id":"a","message":"m","detail":"d"})", {"a", StepState::todo, "m", std::nullopt, ""}},
        {R"({"id":"a","message":null,"detail":"d"})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"a","title":"t"})", {"a", StepState::todo, "t", std::nullopt, ""}},
        {R"({"id":"a","fix":"Run setup"})", {"a", StepState::todo, "", "Run setup", ""}},
        {R"({"id":"a","fix":""})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"a","fix":3})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"a","fix":{"command":"tessaron setup"}})",
         {"a", StepState::todo, "", "tessaron setup", ""}},
        {R"({"id":"a","fix":{"label":"","command":"c"}})", {"a", StepState::todo, "", "", ""}},
        {R"({"id":"a","fix":{"label":1,"command":"c"}})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"a","fix":{"message":"m","command":"c"}})", {"a", StepState::todo, "", "m", ""}},
        {R"({"id":"a","fix":{}})", {"a", StepState::todo, "", std::nullopt, ""}},
        {R"({"id":"Agent-Claude","state":" ok"})",
         {"Agent-Claude", StepState::todo, "", std::nullopt, " ok"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(onlyStep("[" + std::string(c.element) + "]"), c.expected) << c.element;
}

TEST(ReportParser, StepWithUnusableIdIsDropped) {
    for (const char *element :
         {R"({"id":3,"name":"figma"})", R"({"id":null,"step":"figma"})", R"({"state":"ok"})"})
        EXPECT_TRUE(parsed("[" + std::string(element) + "]").steps.empty()) << element;
}

TEST(ReportParser, TopLevelFields) {
    struct Case {
        const char *data;
        std::optional<std::string> currentFile;
        std::optional<bool> figmaRunning;
    };
    const Case cases[] = {
        {R"({"currentFile":"A","file":"B"})", "A", std::nullopt},
        {R"({"currentFile":"","file":"B"})", std::nullopt, std::nullopt},
        {R"({"currentFile":null,"file":"B"})", std::nullopt, std::nullopt},
        {R"({"file":"B","figmaFile":"C"})", "B", std::nullopt},
        {R"({"figmaFile":"C","fileName":"D"})", "C", std::nullopt},
        {R"({"fileName":"D"})", "D", std::nullopt},
        {R"({"figmaRunning":true})", std::nullopt, true},
        {R"({"figmaRunning":"yes","figma_running":true})", std::nullopt, std::nullopt},
        {R"({"figma_running":false})", std::nullopt, false},
        {R"({"figmaRunning":1})", std::nullopt, std::nullopt},
        {R"({"figmaRunning":0})", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EngineReport report = parsed(c.data);
        EXPECT_EQ(report.currentFile, c.currentFile) << c.data;
        EXPECT_EQ(report.figmaRunning, c.figmaRunning) << c.data;
    }
}

TEST(ReportParser, OpenFiles) {
    EngineReport report = parsed(R"({"openFiles":[
        {"fileName":"","aiSessions":2},
        {"fileName":"Plan","aiSessions":1.5,"outdated":true,"completedCalls":3},
        7,
        {"fileName":5,"aiSessions":"2","outdated":1,"completedCalls":null},
        {"aiSessions":4.0,"completedCalls":0},
        {"aiSessions":true,"completedCalls":-2},
        {"aiSessions":9223372036854775807,"completedCalls":9223372036854775808},
        {"aiSessions":-9223372036854775808,"completedCalls":1e3}
    ]})");
    const std::vector<OpenFile> expected{
        {std::nullopt, 2, false, std::nullopt}, {"Plan", 0, true, 3},
        {std::nullopt, 0, false, std::nullopt}, {std::nullopt, 4, false, 0},
        {std::nullopt, 0, false, -2},           {std::nullopt, INT64_MAX, false, std::nullopt},
        {std::nullopt, INT64_MIN, false, 1000},
    };
    EXPECT_EQ(report.openFiles, expected);
    EXPECT_TRUE(parsed(R"({"openFiles":{"fileName":"A"}})").openFiles.empty());
}

TEST(ReportParser, LoadedCounts) {
    struct Case {
        const char *data;
        std::map<std::string, std::int64_t> loaded;
    };
    const Case cases[] = {
        {R"({"claude":{"loaded":2},"codex":{"loaded":0}})", {{"agent-claude", 2}, {"agent-codex", 0}}},
        {R"({"claude":{"loaded":"2"},"codex":{"loaded":1}})", {{"agent-codex", 1}}},
        {R"({"claude":{"loaded":null},"codex":{}})", {}},
        {R"({"claude":2,"codex":[{"loaded":1}]})", {}},
        {R"({"claude":{"loaded":1e30},"manual":{"loaded":1}})", {}},
        {R"({"claude":{"loaded":false}})", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.data).loaded, c.loaded) << c.data;
}

// Each document on the left reads exactly as the plain one on the right.
TEST(ReportParser, DuplicateKeysAndNestedValues) {
    struct Case {
        const char *tricky;
        const char *plain;
    };
    const Case cases[] = {
        // A repeated key: the last value counts, whatever the types.
        {R"({"currentFile":"A","currentFile":"B"})", R"({"currentFile":"B"})"},
        {R"({"steps":[{"id":"a"}],"steps":7,"checks":[{"id":"b"}]})", R"({"checks":[{"id":"b"}]})"},
        {R"({"steps":7,"steps":[{"id":"a"}]})", R"({"steps":[{"id":"a"}]})"},
        {R"({"steps":[{"id":"a"}],"steps":[{"id":"b"}]})", R"({"steps":[{"id":"b"}]})"},
        {R"([{"id":"a","id":5,"name":"n"}])", R"([])"},
        {R"([{"id":"a","fix":"x","fix":{"label":"y"}}])", R"([{"id":"a","fix":"y"}])"},
        {R"([{"id":"a","fix":{"label":"y"},"fix":""}])", R"([{"id":"a"}])"},
        {R"([{"id":"a","fix":{"label":"y","label":null,"command":"c"}}])", R"([{"id":"a"}])"},
        {R"({"claude":{"loaded":1},"claude":3})", R"({})"},
        {R"({"claude":3,"claude":{"loaded":1,"loaded":2}})", R"({"claude":{"loaded":2}})"},
        {R"({"openFiles":[{"fileName":"A"}],"openFiles":null})", R"({})"},
        {R"({"figmaRunning":true,"figmaRunning":[]})", R"({"figmaRunning":null})"},
        // Members of interest inside values the report does not read are not seen.
        {R"({"other":{"currentFile":"X","steps":[{"id":"a"}]},"x":[{"id":"b"}]})", R"({})"},
        {R"([{"id":{"id":"a"},"name":"b"}])", R"([])"},
        {R"([{"id":"a","extra":{"fix":"x","message":"m"},"more":[{"state":"ok"}]}])", R"([{"id":"a"}])"},
        {R"({"claude":{"x":{"loaded":2}},"codex":{"loaded":{"loaded":1}}})", R"({})"},
        {R"({"openFiles":[{"fileName":"A","x":{"aiSessions":3}}],"y":{"openFiles":[{}]}})",
         R"({"openFiles":[{"fileName":"A"}]})"},
        {R"({"steps":[{"id":"a","fix":{"label":{"label":"deep"},"command":"c"}}]})",
         R"({"steps":[{"id":"a"}]})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.tricky), parsed(c.plain)) << c.tricky;
}

// ---- Step states ----------------------------------------------------------------------------------

TEST(StepState, LenientMapping) {
    struct Case {
        std::optional<std::string> word;
        StepState expected;
    };
    const Case cases[] = {
        {"ok", StepState::ok},
        {"DONE", StepState::ok},
        {"pass", StepState::ok},
        {"Passed", StepState::ok},
        {"ready", StepState::ok},
        {"success", StepState::ok},
        {"good", StepState::ok},
        {"installed", StepState::ok},
        {"connected", StepState::ok},
        {"fail", StepState::fail},
        {"FAILED", StepState::fail},
        {"error", StepState::fail},
        {"broken", StepState::fail},
        {"blocked", StepState::fail},
        {"skip", StepState::skip},
        {"skipped", StepState::skip},
        {"none", StepState::skip},
        {"N/A", StepState::skip},
        {"absent", StepState::skip},
        {"notfound", StepState::skip},
        {"Not-Found", StepState::skip},
        {"warn", StepState::warn},
        {"Warning", StepState::warn},
        {"todo", StepState::todo},
        {"", StepState::todo},
        {std::nullopt, StepState::todo},
        {" ok", StepState::todo},
        {"ok ", StepState::todo},
        {"not found", StepState::todo},
        {"needs-figma-launch", StepState::todo},
        {"\xC3\x89RROR", StepState::todo},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepState::lenient(c.word), c.expected) << c.word.value_or("(absent)");
}

TEST(StepState, RawValuesRoundTrip) {
    for (StepState s : {StepState::ok, StepState::todo, StepState::fail, StepState::skip, StepState::warn})
        EXPECT_EQ(StepState::fromRaw(s.rawValue()), s);
    EXPECT_EQ(StepState(StepState::warn).rawValue(), "warn");
    for (std::string_view raw : {"OK", "done", "", " ok"})
        EXPECT_FALSE(StepState::fromRaw(raw)) << raw;
}

// ---- Lookups --------------------------------------------------------------------------------------

TEST(EngineReport, Lookups) {
    EngineReport report = parsed(R"([{"id":"figma"},{"id":"plugin","message":"first"},
        {"id":"agent-claude"},{"id":"plugin","message":"second"},{"id":"agent-"},{"id":"Agent-codex"}])");
    EXPECT_FALSE(report.step("Figma"));
    ASSERT_TRUE(report.step("plugin"));
    EXPECT_EQ(report.step("plugin")->message, "first");
    EXPECT_FALSE(report.step("plug"));

    auto ids = [](const std::vector<EngineStep> &steps) {
        std::vector<std::string> out;
        for (const auto &s : steps)
            out.push_back(s.id);
        return out;
    };
    EXPECT_EQ(ids(report.stepsWithPrefix("agent-")), (std::vector<std::string>{"agent-claude", "agent-"}));
    EXPECT_EQ(ids(report.stepsWithPrefix("")).size(), 6u);
    EXPECT_TRUE(report.stepsWithPrefix("x").empty());
}

// ---- Plain English --------------------------------------------------------------------------------

TEST(PlainEnglish, SafeMessages) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> english;
    };
    const Case cases[] = {
        {"  Figma needs an update\n", "Figma needs an update"},
        {"\xC2\xA0Still working\xE3\x80\x80", "Still working"},
        {"Tessaron is ready", "Tessaron is ready"},
        {"TESSARON could not start", "TESSARON could not start"},
        {"The relay stopped", std::nullopt},
        {"Port 7410 is busy", std::nullopt},
        {"See the report", std::nullopt},
        {"Killed pid 4242", std::nullopt},
        {"The Plugins menu is missing", std::nullopt},
        {"Bad JSON from MCP", std::nullopt},
        {"Check the manifest", std::nullopt},
        {"Read stderr", std::nullopt},
        {"Install Node.js", std::nullopt},
        {"launchctl failed", std::nullopt},
        {"Channel closed", std::nullopt},
        {"A rapid start", std::nullopt},
        {"A rapid", "A rapid"},
        // Removing the product name may join the text around it into a listed word.
        {"potessaronrt", std::nullopt},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        {
            LangGuard en(Lang::en);
            EXPECT_EQ(PlainEnglish::safe(c.text), c.english) << c.text.value_or("(absent)");
        }
        {
            LangGuard zh(Lang::zh);
            EXPECT_EQ(PlainEnglish::safe(c.text), std::nullopt) << c.text.value_or("(absent)");
        }
    }
}

} // namespace
} // namespace tessaron
